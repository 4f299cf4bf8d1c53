// The structure nodes that the linear syntax creates: their markup, the operations the parser
// and the editor use on them, and the fonts of the style groups.
#include "LinearSyntaxSupport.h"

#include "platform/Exception.h"

#include <gtest/gtest.h>

using namespace eqtest;

namespace {

// Reads text into a new document with the given settings and returns its markup lines, written
// from indent level 0.
QStringList MarkupOf(const QString& text, DocSettings settings = {})
{
    auto doc = NewDoc(settings);
    doc->SetText(text);
    QStringList lines;
    doc->WriteMarkup(lines, 0);
    return lines;
}

TEST(LinearNodesMarkup, OpeningAndClosingLinesOfEveryStructure)
{
    struct Case {
        const char* text;
        const char* opening; // the structure sits one level below the document's row
        const char* closing;
    };
    // Some structures write their opening tag with no indent while their closing tag is indented
    // one space. The table records each pair exactly as written.
    const Case cases[] = {
        {"@OVERUNDER{x;a;b}", "<overunder>", " </overunder>"},
        {"@OVER{a;b}", "<over>", " </over>"},
        {"@UNDER{a;b}", "<under>", " </under>"},
        {"@INTEGRAL{0;1}", " <mintegral>", " </mintegral>"},
        {"&contourintegral;", " <mintegral>", " </mintegral>"},
        {"@SUM{0;1}", " <msum>", " </msum>"},
        {"@LDIV{a;b}", " <mLDiv>", " </mLDiv>"},
        {"@LDIVQ{a;b;c}", " <mLDivQ>", " </mLDivQ>"},
        {"@CIS{a;b}", " <mcis>", " </mcis>"},
        {"@SYNDIV{a;b}", " <msyndiv>", " </msyndiv>"},
        {"@CHECK{h;{a};{b}}", " <mCheck>", " </mCheck>"},
        {"@ABS{x}", " <mabs>", " </mabs>"},
        {"@NORMR{x}", " <mnormr>", " </mnormr>"},
        {"@RAYR{x}", " <mrayr>", " </mrayr>"},
        {"@SIDOT{x}", " <msidot>", " </msidot>"},
        {"@PRIME2{f}", " <mprime2>", " </mprime2>"},
        {"@MAT{{a}}", "<Mat>", " </Mat>"},
        {"@TABLER{{a}}", "<TableR>", " </TableR>"},
        {"@AUGMENTL{{a}}", "<AugmentL>", " </AugmentL>"},
        {"@PAREN{x}", " <mparen>", " </mparen>"},
        {"@HBRACEB{x}", " <mhbraceb>", " </mhbraceb>"},
        {"@B{x}", "<b>", " </b>"},
        {"@I{x}", "<i>", " </i>"},
        {"@SIZE{x}", " <size>", " </size>"},
        {"@SIZE{x;-4}", " <size points=\"-4\">", " </size>"},
    };
    for (const Case& c : cases) {
        const QStringList lines = MarkupOf(QString::fromUtf8(c.text));
        // At least the row's open, the structure's open, the structure's close and the row's
        // close. The assert keeps the index reads below in range.
        ASSERT_GE(lines.size(), 4) << c.text;
        EXPECT_EQ(lines.first(), QStringLiteral("<mrow>"));
        EXPECT_EQ(lines[1], QString::fromUtf8(c.opening)) << c.text;
        EXPECT_EQ(lines[lines.size() - 2], QString::fromUtf8(c.closing)) << c.text;
        EXPECT_EQ(lines.last(), QStringLiteral("</mrow>"));
    }
}

TEST(LinearNodesMarkup, RowsOneLevelDeeperInChildOrder)
{
    // Each child row is written as its own <mrow>, two spaces in, with its content three spaces
    // in, in child order: lim before n.
    EXPECT_EQ(MarkupOf(QStringLiteral("@OVER{lim;n}")),
        QStringList({"<mrow>", "<over>", "  <mrow>", "   <mi>lim</mi>", "  </mrow>", "  <mrow>", "   <mi>n</mi>",
            "  </mrow>", " </over>", "</mrow>"}));
    // An integral without limits writes its opening and closing lines only.
    EXPECT_EQ(MarkupOf(QStringLiteral("@INTEGRAL{;}")), QStringList({"<mrow>", " <mintegral>", " </mintegral>", "</mrow>"}));
    // An embedded control writes a single line holding its name, with no rows.
    EXPECT_EQ(MarkupOf(QStringLiteral("@INPUT{a1}")), QStringList({"<mrow>", "<input>a1</input>", "</mrow>"}));
    // Check tables write the header, the left column and the right column in child order.
    const QStringList check = MarkupOf(QStringLiteral("@CHECK{h;{a;b};{c}}"));
    EXPECT_EQ(check.filter(QStringLiteral("<mi>")),
        QStringList({"   <mi>h</mi>", "   <mi>a</mi>", "   <mi>b</mi>", "   <mi>c</mi>"}));
    // The document row plus five child rows: the header, a, b, c, and the empty row that pads the
    // right column to the left column's length.
    EXPECT_EQ(check.filter(QStringLiteral("<mrow>")).size(), 1 + 5);
}

// ---- node operations ----

TEST(LinearNodes, MatrixRowsColumnsAndCaretRows)
{
    auto doc = NewDoc();
    // Two matrix rows of unequal length: the node keeps four cells, not a padded grid.
    doc->SetText(QStringLiteral("@MAT{{1;2};{3}}"));
    auto* mat = dynamic_cast<TKvEqMat*>(doc->GetChild(0));
    ASSERT_NE(mat, nullptr);
    EXPECT_EQ(mat->RowCount(), 2);
    EXPECT_EQ(mat->ColCount(), 2);
    // RowStarts holds the cell index where each matrix row begins: cells 0 and 1 are "1;2", and
    // cell 2 is "3". ColCount is the longest row, 2.
    EXPECT_EQ(mat->RowStarts, std::vector<int>({0, 2}));
    // Cell(row, column) maps into the flat child list. It returns null past the end of a short row
    // or past the last row.
    EXPECT_EQ(mat->Cell(1, 0), mat->GetRow(2));
    EXPECT_EQ(mat->Cell(1, 1), nullptr);
    EXPECT_EQ(mat->Cell(2, 0), nullptr);
    // Down from 1 goes to 3; from 2 there is no cell below; up from 3 goes to 1.
    EXPECT_EQ(mat->RowBelow(0), mat->GetRow(2));
    // The argument is a child index: cell 1 is in column 1, and the second row has no cell there.
    EXPECT_EQ(mat->RowBelow(1), nullptr);
    EXPECT_EQ(mat->RowAbove(2), mat->GetRow(0));
    EXPECT_EQ(mat->RowAbove(0), nullptr);

    // Two rows of three empty cells of the tab kind: six cells, rows starting at 0 and 3.
    TKvEqMat made(2, 3, TKvEqMat::kTab);
    EXPECT_EQ(made.GetCount(), 6);
    EXPECT_EQ(made.RowStarts, std::vector<int>({0, 3}));
    EXPECT_EQ(made.WriteText(), QStringLiteral("@TAB{{;;};{;;}}"));
    // A default matrix writes three rows of two empty cells.
    EXPECT_EQ(TKvEqMat().WriteText(), QStringLiteral("@MAT{{;};{;};{;}}"));
    std::unique_ptr<TKvEqNode> copy(made.Clone());
    EXPECT_EQ(copy->WriteText(), made.WriteText());
}

TEST(LinearNodes, CheckTableColumnsAndBalancing)
{
    // The header comes first and AddRow appends body rows in order. BalanceColumns(n) puts the
    // first n rows in the left column and the rest in the right one.
    TKvEqCheck check(Own(R("h")));
    check.AddRow(Own(R("a")));
    check.AddRow(Own(R("b")));
    check.AddRow(Own(R("c")));
    check.BalanceColumns(2); // a, b on the left; c on the right
    // PairCount is the longer column's length. The right column's second entry is an empty padding
    // row with no children.
    ASSERT_EQ(check.PairCount(), 2);
    EXPECT_EQ(check.LeftRow(0)->WriteText(), QStringLiteral("a"));
    EXPECT_EQ(check.LeftRow(1)->WriteText(), QStringLiteral("b"));
    EXPECT_EQ(check.RightRow(0)->WriteText(), QStringLiteral("c"));
    EXPECT_EQ(check.RightRow(1)->GetCount(), 0);

    TKvEqCheck other(Own(R("h")));
    other.AddRow(Own(R("a")));
    other.AddRow(Own(R("b")));
    other.BalanceColumns(0); // no left rows: two empty ones come first
    // The header, then two empty left cells, then the right column a;b.
    EXPECT_EQ(other.WriteText(), QStringLiteral("@CHECK{h;{;};{a;b}}"));
}

TEST(LinearNodes, SizePointsText)
{
    TKvEqBigger size;
    // A new size node starts at 1 point.
    EXPECT_EQ(size.GetPoints(), 1);
    size.SetPointsText(QStringLiteral("-3"));
    EXPECT_EQ(size.GetPoints(), -3);
    // A leading plus sign is accepted and dropped.
    size.SetPointsText(QStringLiteral("+7"));
    EXPECT_EQ(size.GetPoints(), 7);
    // Each text fails with the same message: empty, a letter, a decimal, a trailing space, a space
    // after the sign, and 2147483648, one past the largest 32-bit int.
    for (const char* bad : {"", "x", "1.5", "2 ", "- 2", "2147483648"}) {
        try {
            size.SetPointsText(QString::fromLatin1(bad));
            ADD_FAILURE() << "accepted " << bad;
        } catch (const EKvEqParseError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Invalid parameter for number of points in @SIZE."));
        }
    }
    // Rejected texts leave the last accepted value in place.
    EXPECT_EQ(size.GetPoints(), 7);
}

TEST(LinearNodes, EmptyLimitsAreDropped)
{
    TKvEqIntegral integral;
    integral.AddRow(Own(new TKvEqRow()));
    integral.AddRow(Own(R("b")));
    // One empty and one filled limit: both are kept, so the count stays 2.
    integral.DropEmptyLimits();
    EXPECT_EQ(integral.GetCount(), 2);
    integral.GetRow(1)->FreeChildren();
    // Once both limits are empty, DropEmptyLimits removes them. The node then writes an empty pair
    // of limits.
    integral.DropEmptyLimits();
    EXPECT_EQ(integral.GetCount(), 0);
    EXPECT_EQ(integral.WriteText(), QStringLiteral("@INTEGRAL{;}"));
    // The entity form of a sum writes as its entity, not as a keyword with limits.
    TKvEqSum sum(true);
    EXPECT_EQ(sum.WriteText(), QStringLiteral("&sum;"));
    // The clone keeps both flags given to the constructor and writes the contour entity.
    std::unique_ptr<TKvEqNode> contour(TKvEqIntegral(true, true).Clone());
    EXPECT_EQ(contour->WriteText(), QStringLiteral("&contourintegral;"));
}

TEST(LinearNodes, EmbeddedControlPlaceholder)
{
    auto doc = NewDoc();
    doc->SetText(QStringLiteral("1+@INPUT{a}+@INPUT{b}"));
    // Children are 1, +, the control a, + and the control b. The document counts both placeholders
    // as controls.
    EXPECT_EQ(doc->GetControlCount(), 2);
    auto* node = dynamic_cast<TKvEqObject*>(doc->GetChild(2));
    ASSERT_NE(node, nullptr);
    TKvEqCaretEvent event(ckNone, 0, 1, doc.get());
    // Deleting the placeholder's single position empties it. Only removing the node from the
    // document lowers the control count.
    node->DeleteRange(event);
    EXPECT_TRUE(node->IsEmpty());
    doc->Remove(node);
    EXPECT_EQ(doc->GetControlCount(), 1);
}

// ---- the style groups ----

TEST(LinearNodesLayout, StyleAndSizeGroupsSetTheFontOfTheirRow)
{
    FakeFonts fonts;
    auto doc = NewDoc();
    // Five groups: bold, italic, size −4, size −40, and a size group nested inside another.
    doc->SetText(QStringLiteral("@B{x}@I{x}@SIZE{x;-4}@SIZE{x;-40}@SIZE{@SIZE{x;2};2}"));
    doc->EnsureLayout();
    // Walks down through nested composites, always taking the first child of row 0, until it
    // reaches a leaf, and returns that leaf's font.
    auto fontOfText = [&](int i) -> Font {
        auto* group = static_cast<TKvEqComposite*>(doc->GetChild(i));
        TKvEqNode* leaf = group->GetRow(0)->GetChild(0);
        while (auto* inner = dynamic_cast<TKvEqComposite*>(leaf))
            leaf = inner->GetRow(0)->GetChild(0);
        return leaf->GetFont();
    };
    EXPECT_TRUE(fontOfText(0).bold());
    EXPECT_FALSE(fontOfText(0).italic());
    EXPECT_TRUE(fontOfText(1).italic());
    // Size −4 gives 16, so the base size in the fake engine is 20. Size −40 is held at 1. The
    // nested groups add 2 twice: 20 + 4 = 24.
    EXPECT_EQ(fontOfText(2).size(), 16);
    EXPECT_EQ(fontOfText(3).size(), 1);
    EXPECT_EQ(fontOfText(4).size(), 24);
    // The bold x is wider in the fake engine (one pixel per character).
    EXPECT_EQ(doc->GetChild(0)->GetWidth(), doc->GetChild(1)->GetWidth() + 1);
}

} // namespace
