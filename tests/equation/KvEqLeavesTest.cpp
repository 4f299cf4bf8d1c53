// Symbols, brackets, operators and characters.
#include "EqTestSupport.h"

#include "equation/KvEqSymbol.h"
#include "platform/canvas/RecordingCanvas.h"
#include "platform/fonts/FontFaces.h"
#include "platform/fonts/QtFontEngine.h"

#include <QRawFont>
#include <algorithm>
#include <vector>
#include <gtest/gtest.h>

using namespace eqtest;

namespace {

// The one text a node draws, with its font.
CanvasOp drawnText(TKvEqDocument& doc, int child)
{
    // drawnText records a full draw of the document, then returns the first text op whose x lies
    // inside the child's horizontal extent; the width is clamped to at least 1 so a zero-width
    // node still matches an op at its own x.
    RecordingCanvas c;
    doc.Draw(c);
    int x = 0, y = 0;
    doc.GetChild(child)->GetAbsolutePosition(x, y);
    for (const CanvasOp& op : c.opsOf(CanvasOp::Text))
        if (op.at.x() >= x && op.at.x() < x + std::max(1, doc.GetChild(child)->GetWidth()))
            return op;
    return CanvasOp{CanvasOp::Text, {}, {}, QStringLiteral("<none>"), {}, {}, {}, {}};
}

} // namespace

TEST(SymbolTable, Lookups)
{
    // i starts at -1 so that each successful lookup has to overwrite it.
    int i = -1;
    EXPECT_TRUE(SymbolByName(QStringLiteral("ALPHA"), i));
    EXPECT_EQ(i, 1);
    EXPECT_TRUE(SymbolByName(QStringLiteral("equiv"), i));
    EXPECT_EQ(i, 87);
    // "Infinity" fails as a short name but succeeds as a long name, so the two lookups search
    // separate columns of the table.
    EXPECT_FALSE(SymbolByName(QStringLiteral("Infinity"), i));
    EXPECT_TRUE(SymbolByLongName(QStringLiteral("Infinity"), i));
    EXPECT_EQ(i, 28);
    EXPECT_TRUE(SymbolByLongName(QString(), i));
    EXPECT_EQ(i, 0);
    EXPECT_TRUE(SymbolBySymbolChar(0xA5, i));
    EXPECT_EQ(i, 28);
    EXPECT_TRUE(SymbolBySymbolChar(0xCD, i));
    EXPECT_EQ(i, 35);
    // A byte that is absent from the table makes the lookup return false.
    EXPECT_FALSE(SymbolBySymbolChar(0xF2, i));
    // Every entry's Name must fit in 15 characters and its LongName in 21.
    for (int k = 0; k < kSymbolCount; ++k) {
        EXPECT_LE(QStringView(SymbolTable(k).Name).size(), 15);
        EXPECT_LE(QStringView(SymbolTable(k).LongName).size(), 21);
    }
    // Entry 0 is the "null" entry, which is why the glyph test further down starts its loop at k =
    // 1.
    EXPECT_EQ(QStringView(SymbolTable(0).Name), u"null");
}

TEST(KvEqSymbolW, FaceDependsOnTheEntryAndTheDocument)
{
    FakeFonts fonts;
    struct Case {
        const char* name;
        bool useSymbolFont;
        const char* face;
        QString text;
        int size;
    };
    const Case cases[] = {
        {"alpha", false, "Times New Roman", QString(QChar(0x03B1)), 20},
        {"alpha", true, "Symbol", QString(QChar(0x61)), 21},
        {"cap", false, "Symbol", QString(QChar(0xC7)), 21},
        {"euro", true, "Times New Roman", QString(QChar(0x20AC)), 20},
        {"cent", true, "Times New Roman", QString(QChar(0x00A2)), 20},
        {"prime3", false, "Symbol", QString(3, QChar(0xA2)), 21},
        {"le", false, "Times New Roman", QString(QChar(0x2264)), 20},
    };
    // The face, the text and the size all depend on both the entry and the flag: "cap" stays in
    // Symbol without the flag, "euro" and "cent" stay in Times New Roman with it, and "prime3"
    // repeats one byte three times. Symbol-face text is one point larger (21 against 20).
    for (const Case& c : cases) {
        auto doc = Doc({Sym(c.name)});
        doc->SetUseSymbolFont(c.useSymbolFont);
        const CanvasOp op = drawnText(*doc, 0);
        EXPECT_EQ(op.font.name(), c.face) << c.name;
        EXPECT_EQ(op.text, c.text) << c.name;
        EXPECT_EQ(op.font.size(), c.size) << c.name;
    }
}

TEST(KvEqSymbolW, MetricsAndPlacement)
{
    FakeFonts fonts;
    auto* gamma = Sym("gamma");
    auto* cap = Sym("cap");
    auto doc = Doc({gamma, cap});
    doc->EnsureLayout();
    const TextMetrics tm = FakeFonts::tm();
    const TextMetrics sym = FakeFonts::tm(21);
    // A symbol's ascent leaves out the internal leading, and it is measured in the face it is
    // drawn with, which is why "cap" uses the 21-point metrics.
    EXPECT_EQ(gamma->NodeAscent(), tm.ascent - tm.internalLeading);
    EXPECT_EQ(gamma->GetDescent(), tm.descent);
    EXPECT_EQ(gamma->GetWidth(), 13);
    EXPECT_EQ(cap->NodeAscent(), sym.ascent - sym.internalLeading);
    EXPECT_EQ(cap->GetWidth(), 14);
    // gamma is raised by half its descent.
    RecordingCanvas c;
    doc->Draw(c);
    int x = 0, y = 0;
    gamma->GetAbsolutePosition(x, y);
    // The expected origin is the node's position, lifted by half the descent (the gamma raise) and
    // by the internal leading that NodeAscent leaves out.
    EXPECT_EQ(c.opsOf(CanvasOp::Text)[0].at, QPoint(x, y - tm.descent / 2 - tm.internalLeading));
}

TEST(KvEqSymbolW, NotSubsetIsCrossedByASlash)
{
    FakeFonts fonts;
    auto* ns = Sym("notsubset");
    auto doc = Doc({ns});
    RecordingCanvas c;
    doc->Draw(c);
    const auto texts = c.opsOf(CanvasOp::Text);
    // Exactly two text ops are expected: the base glyph first, then a slash drawn over it.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, QString(QChar(0xCD)));
    EXPECT_EQ(texts[1].text, "/");
    // The slash is drawn with a clear brush, so no background is filled behind it over the glyph
    // already drawn.
    EXPECT_EQ(texts[1].brush.style(), BrushStyle::Clear);
    int x = 0, y = 0;
    ns->GetAbsolutePosition(x, y);
    const TextMetrics sym = FakeFonts::tm(21);
    // The slash is centred on the assumption that it is 14 pixels wide: with a node width of 20 it
    // would start 3 pixels in. It is lowered by half the descent less the internal leading.
    EXPECT_EQ(texts[1].at, QPoint(x + (ns->GetWidth() - 14) / 2, y + sym.descent / 2 - sym.internalLeading));
    // After drawing, the canvas brush is Solid again, so the node restores the brush it changed.
    EXPECT_EQ(c.brush().style(), BrushStyle::Solid);
}

TEST(KvEqSymbolW, TextDeletionAndClone)
{
    auto doc = Doc({Sym("infin"), T("x")});
    // Symbols write their linear text as entities. The level argument of 3 adds no leading
    // whitespace to the markup line.
    EXPECT_EQ(doc->GetChild(0)->WriteText(), "&infin;");
    QStringList markup;
    doc->GetChild(0)->WriteMarkup(markup, 3);
    EXPECT_EQ(markup, QStringList{"<mo>&infin;</mo>"});
    std::unique_ptr<TKvEqNode> copy(doc->GetChild(0)->Clone());
    EXPECT_EQ(copy->WriteText(), "&infin;");
    // An event whose two indices are equal selects nothing, so the symbol survives. Indices 0 and
    // 1, in either order, span the whole one-character leaf and empty it.
    TKvEqCaretEvent right(ckNone, 1, 1, doc.get());
    doc->GetChild(0)->DeleteRange(right);
    EXPECT_FALSE(doc->GetChild(0)->IsEmpty());
    TKvEqCaretEvent del(ckNone, 0, 1, doc.get());
    doc->GetChild(0)->DeleteRange(del);
    EXPECT_TRUE(doc->GetChild(0)->IsEmpty());
}

TEST(KvEqUtils, Classification)
{
    for (QChar c : QStringLiteral("()[]{}"))
        EXPECT_TRUE(IsBracketChar(c));
    EXPECT_FALSE(IsBracketChar(u'<'));
    // Text-run characters include digits, letters, $, comma, period, tilde and the three currency
    // signs. Space, operators, !, @, brackets and accented letters end a run.
    for (QChar c : QString::fromUtf16(u"$,.09AZaz~\u20AC\u00A3\u00A5"))
        EXPECT_TRUE(IsTextRunChar(c)) << int(c.unicode());
    for (QChar c : QStringLiteral(" +-_!@(\u00E9"))
        EXPECT_FALSE(IsTextRunChar(c)) << int(c.unicode());
    // '<' maps to 8 and '>' to 9, the reverse of the order in which they are listed here.
    const std::pair<char, int> ops[] = {{'+', 2}, {'-', 3}, {'*', 4}, {'/', 5}, {'=', 6}, {'^', 7}, {'>', 9}, {'<', 8}};
    for (auto [c, code] : ops) {
        int got = -1;
        EXPECT_TRUE(OperatorCodeOfChar(QChar(c), got));
        EXPECT_EQ(got, code);
    }
    int code = -1;
    EXPECT_FALSE(OperatorCodeOfChar(u'x', code));
    // A failed lookup writes 0 into the out parameter rather than leaving the -1 untouched.
    EXPECT_EQ(code, 0);
    // Entity lookup accepts the upper-case form "&LT;".
    EXPECT_TRUE(OperatorByEntity(QStringLiteral("&LT;"), code));
    EXPECT_EQ(code, 8);
    EXPECT_TRUE(OperatorByEntity(QStringLiteral("&PlusMinus;"), code));
    EXPECT_EQ(code, 18);
    EXPECT_FALSE(OperatorByEntity(QStringLiteral("&alpha;"), code));
    QChar b;
    EXPECT_TRUE(BracketCharByEntity(QStringLiteral("&LBRACE;"), b));
    EXPECT_EQ(b, QChar(u'{'));
    // "&LBRACE;" names a bracket but "&lparen;" does not.
    EXPECT_FALSE(BracketCharByEntity(QStringLiteral("&lparen;"), b));
    EXPECT_TRUE(BracketsMatch(u'(', u')'));
    EXPECT_TRUE(BracketsMatch(u'[', u']'));
    EXPECT_FALSE(BracketsMatch(u'(', u']'));
    // Each of &, @, \, ^, { and } gets a backslash prefix, and all other characters pass through
    // unchanged.
    EXPECT_EQ(EscapeLinearText(QStringLiteral("a&b@c\\d^e{f}g")), "a\\&b\\@c\\\\d\\^e\\{f\\}g");
}

TEST(KvEqOp, FacesSizesAndMetrics)
{
    FakeFonts fonts;
    struct Case {
        int code;
        bool useSymbolFont;
        const char* face;
        int size;
        QString glyph;
    };
    const Case cases[] = {
        {2, false, "Times New Roman", 20, "+"},
        {3, false, "Times New Roman", 20, QString(QChar(0x2212))},
        {2, true, "Symbol", 21, QString(QChar(0x2B))},
        {4, true, "Symbol", 21, QString(QChar(0xD7))},
        {17, false, "Symbol", 21, QString(QChar(0x40))},
        {19, true, "Times New Roman", 20, QString(QChar(0x25E6))},
        {20, true, "Lucida Sans Unicode", 19, QString(QChar(0x227A))},
        {21, false, "Lucida Sans Unicode", 19, QString(QChar(0x227B))},
    };
    for (const Case& c : cases) {
        auto* op = OpCode(c.code);
        auto doc = Doc({T("a"), op, T("b")});
        doc->SetUseSymbolFont(c.useSymbolFont);
        doc->EnsureLayout();
        // The face and size follow from both the code and the flag: Symbol at 21, Lucida Sans
        // Unicode at 19, or Times New Roman at 20.
        EXPECT_EQ(op->GetFont().name(), c.face) << c.code;
        EXPECT_EQ(op->GetFont().size(), c.size) << c.code;
        // Operators report no descent whatever glyph they draw.
        EXPECT_EQ(op->GetDescent(), 0);
        const int px = Font("x", c.size).pixelSize();
        const TextMetrics tm = FakeFonts::tm(c.size);
        EXPECT_EQ(op->NodeAscent(), tm.ascent - tm.internalLeading);
        // The width is half the pixel size plus a 25 % bearing on each side; for a 20-pixel em
        // that is 10 + 2·5 = 20.
        EXPECT_EQ(op->GetWidth(), px / 2 + 2 * PercentOf(25, px)) << c.code;
        const CanvasOp drawn = drawnText(*doc, 1);
        EXPECT_EQ(drawn.text, c.glyph) << c.code;
        int x = 0, y = 0;
        op->GetAbsolutePosition(x, y);
        // The glyph starts one bearing to the right of the node and is lifted by the internal
        // leading.
        EXPECT_EQ(drawn.at, QPoint(x + PercentOf(25, px), y - tm.internalLeading)) << c.code;
    }
}

TEST(KvEqOp, CodeTextAndDeletion)
{
    auto* op = OpCode(8);
    auto doc = Doc({T("a"), op});
    // GetMetrics fills the document's cached metrics, and SetCode has to drop them so that the
    // next measurement sees the new operator.
    doc->GetMetrics();
    op->SetCode(10);
    EXPECT_FALSE(doc->HasMetrics());
    EXPECT_EQ(doc->WriteText(), "a&le;");
    QStringList markup;
    op->WriteMarkup(markup, 2);
    EXPECT_EQ(markup, QStringList{"<mo>&le;</mo>"});
    // Round trip: every operator's text must read back to its own code, either as an entity or as
    // its single character.
    for (int code = 0; code < kOperatorCount; ++code) {
        TKvEqOp o(code);
        int back = -1;
        if (code == 1)
            continue; // the space operator reads back as text
        EXPECT_TRUE(OperatorByEntity(o.WriteText(), back) || OperatorCodeOfChar(o.WriteText()[0], back)) << code;
        EXPECT_EQ(back, code);
    }
    TKvEqCaretEvent del(ckNone, 1, 0, doc.get());
    op->DeleteRange(del);
    EXPECT_TRUE(op->IsEmpty());
}

TEST(KvEqChar, MetricsTextAndMarkup)
{
    FakeFonts fonts;
    auto* bar = C('|');
    auto* bang = C('!');
    auto doc = Doc({bar, bang});
    doc->EnsureLayout();
    const TextMetrics tm = FakeFonts::tm();
    // '|' keeps the full ascent including internal leading, while '!' drops the leading like other
    // leaves.
    EXPECT_EQ(bar->NodeAscent(), tm.ascent);
    EXPECT_EQ(bang->NodeAscent(), tm.ascent - tm.internalLeading);
    EXPECT_EQ(bang->GetDescent(), tm.descent);
    EXPECT_EQ(bang->GetWidth(), 13);
    // Each of these characters is escaped with a backslash in linear text; '!' is not.
    for (QChar c : QStringLiteral("\"&';@\\^_{}"))
        EXPECT_EQ(TKvEqChar(c).WriteText(), QString(u'\\') + c);
    EXPECT_EQ(TKvEqChar(u'!').WriteText(), "!");
    QStringList markup;
    TKvEqChar(u' ').WriteMarkup(markup, 0);
    TKvEqChar(u'!').WriteMarkup(markup, 0);
    // A space writes an <mi> holding an em-space entity, while other characters become <mo>.
    EXPECT_EQ(markup, (QStringList{"<mi>&emsp;</mi>", "<mo>!</mo>"}));
}

TEST(KvEqSymbol, OnePointLargerAndGammaLifted)
{
    FakeFonts fonts;
    // A symbol built directly from a character is drawn in Symbol at 21 points. 'g' gets the same
    // half-descent lift as gamma, computed from the 21-point metrics.
    auto* g = new TKvEqSymbol(QChar(u'g'));
    auto doc = Doc({g});
    RecordingCanvas c;
    doc->Draw(c);
    EXPECT_EQ(g->GetFont().name(), "Symbol");
    EXPECT_EQ(g->GetFont().size(), 21);
    const TextMetrics sym = FakeFonts::tm(21);
    int x = 0, y = 0;
    g->GetAbsolutePosition(x, y);
    EXPECT_EQ(c.opsOf(CanvasOp::Text)[0].at, QPoint(x, y - sym.descent / 2 - sym.internalLeading));
    std::unique_ptr<TKvEqNode> copy(g->Clone());
    // Clone keeps the dynamic type, as GetDebugName shows.
    EXPECT_EQ(copy->GetDebugName(), "TKvEqSymbol");
}

TEST(KvEqParen, TextForms)
{
    const std::pair<char, const char*> table[] = {
        {'(', "("}, {')', ")"}, {'[', "&lbracket;"}, {']', "&rbracket;"}, {'{', "&lbrace;"}, {'}', "&rbrace;"}};
    for (auto [c, text] : table)
        EXPECT_EQ(TKvEqParen(QChar(c)).WriteText(), text);
    // A brace held as a plain character is escaped instead of being written as an entity.
    EXPECT_EQ(TKvEqChar(u'{').WriteText(), "\\{");
}

TEST(KvEqParen, GlyphAroundALetterStrokesAroundAFraction)
{
    FakeFonts fonts;
    auto letter = Doc({P('('), T("x"), P(')')});
    RecordingCanvas c1;
    letter->Draw(c1);
    EXPECT_EQ(c1.texts(), (QStringList{"(", "x", ")"}));
    // Beside a single letter, the brackets are drawn as text glyphs and no arcs appear.
    EXPECT_TRUE(c1.opsOf(CanvasOp::Arc).empty());

    auto* open = P('(');
    auto* frac = Frac(R("1"), R("2"));
    auto tall = Doc({open, frac, P(')'), P('['), Frac(R("1"), R("2")), P(']'), P('{'), Frac(R("1"), R("2")), P('}')});
    RecordingCanvas c2;
    tall->Draw(c2);
    // Beside a fraction, a bracket takes the fraction's ascent and descent and switches to drawn
    // strokes.
    EXPECT_EQ(open->NodeAscent(), frac->NodeAscent());
    EXPECT_EQ(open->GetDescent(), frac->GetDescent());
    EXPECT_TRUE(open->DrawsStrokes());
    // Two arcs each, drawn twice at 20 points; square brackets and braces are polylines.
    EXPECT_EQ(c2.opsOf(CanvasOp::Arc).size(), 8u);
    EXPECT_EQ(c2.opsOf(CanvasOp::Polyline).size(), 4u + 4u + 3u); // bracket lines, brackets and braces, bars
    // The first arc of "(": box (a, 0)-(2(w + a) + 1, 2w + 1) from (w + a, 0) to (a, w).
    const int a = PercentOf(10, FakeFonts::em()), w = 13;
    int x = 0, y = 0;
    open->GetAbsolutePosition(x, y);
    const CanvasOp arc = c2.opsOf(CanvasOp::Arc)[0];
    // QRect takes a width rather than a right edge, so the right edge 2(w + a) + 1 becomes the
    // width 2(w + a) + 1 − a.
    EXPECT_EQ(arc.box, QRect(x + a, y, 2 * (w + a) + 1 - a, 2 * w + 1));
    EXPECT_EQ(arc.points, (QList<QPoint>{{x + w + a, y}, {x + a, y + w}}));
    // "[" is the polyline (a + w, 0), (a, 0), (a, H), (a + w, H) with H the box's last row.
    auto* bracket = static_cast<TKvEqParen*>(tall->GetChild(3));
    x = y = 0;
    bracket->GetAbsolutePosition(x, y);
    // H is the last pixel row, which is the height minus one.
    const int H = bracket->GetHeight() - 1;
    bool found = false;
    // The order of the polylines is not checked, so the test searches them all for the expected
    // points.
    for (const CanvasOp& op : c2.opsOf(CanvasOp::Polyline))
        found |= op.points == QList<QPoint>{{x + a + w, y}, {x + a, y}, {x + a, y + H}, {x + a + w, y + H}};
    EXPECT_TRUE(found);
}

TEST(KvEqParen, SecondStrokeFromFourteenPoints)
{
    FakeFonts fonts;
    for (int size : {13, 14}) {
        auto doc = Doc({P('('), Frac(R("1"), R("2")), P(')')});
        Font f = DefaultEqFont();
        f.setSize(size);
        doc->SetFont(f);
        RecordingCanvas c;
        doc->Draw(c);
        const std::vector<CanvasOp> arcs = c.opsOf(CanvasOp::Arc);
        // Each parenthesis draws two arcs per stroke. At 13 points there is one stroke (4 arcs for
        // the pair); from 14 points there are two (8 arcs).
        ASSERT_EQ(arcs.size(), size >= 14 ? 8u : 4u) << size;
        if (size < 14)
            continue;
        // The second stroke of "(" lies one pixel inwards with the same end points; that of ")"
        // moves its right-hand end points one pixel left.
        for (int k : {0, 1}) {
            // Arcs 0–1 are the first stroke of "(" and 2–3 its second; arcs 4–5 and 6–7 are the
            // same for ")".
            EXPECT_EQ(arcs[k + 2].points, arcs[k].points);
            EXPECT_EQ(arcs[k + 2].box.left(), arcs[k].box.left() + 1);
            EXPECT_EQ(arcs[k + 2].box.right(), arcs[k].box.right() - 1);
        }
        EXPECT_EQ(arcs[6].points, (QList<QPoint>{arcs[4].points[0] - QPoint(1, 0), arcs[4].points[1]}));
        EXPECT_EQ(arcs[7].points, (QList<QPoint>{arcs[5].points[0], arcs[5].points[1] - QPoint(1, 0)}));
    }
}

TEST(KvEqParen, UnmatchedBracketsUnderFunctionInterpretation)
{
    FakeFonts fonts;
    auto doc = Doc({P('('), T("x")});
    // Without function interpretation a lone "(" counts as matched; with it, the bracket becomes
    // unmatched.
    EXPECT_TRUE(doc->IsMatched());
    doc->SetInterpretFunctions(true);
    EXPECT_FALSE(doc->IsMatched());
    RecordingCanvas plain;
    doc->Draw(plain);
    // The unmatched colour appears only once colour coding is switched on; before that the text is
    // black.
    EXPECT_EQ(plain.opsOf(CanvasOp::Text)[0].font.color(), QColor(Qt::black));
    doc->SetColorCoding(true);
    RecordingCanvas coded;
    doc->Draw(coded);
    EXPECT_EQ(coded.opsOf(CanvasOp::Text)[0].font.color(), doc->UnMatchedParenColor);
    auto paired = Doc({P('('), T("x"), P(')')});
    paired->SetInterpretFunctions(true);
    EXPECT_TRUE(paired->IsMatched());
}

TEST(EquationGlyphs, NothingDrawsAMissingGlyph)
{
    // Every character a symbol or operator node can draw has a glyph in its face or in the
    // fallback face that Qt merges in.
    QtFontEngine& e = QtFontEngine::instance();
    // A character counts as shown if either the serif face or the fallback face has a glyph for
    // it.
    const QRawFont serif = QRawFont::fromFont(e.qtFont(Font("Times New Roman", 20)));
    const QRawFont dejavu = QRawFont::fromFont(e.qtFont(Font("Lucida Sans Unicode", 20)));
    auto shown = [&](char16_t u) { return serif.supportsCharacter(QChar(u)) || dejavu.supportsCharacter(QChar(u)); };
    // The Symbol face draws from its families in order.
    std::vector<QRawFont> symbolFaces;
    for (const QString& family : fontfaces::symbolFamilies()) {
        QFont f(family);
        f.setPixelSize(27);
        symbolFaces.push_back(QRawFont::fromFont(f));
    }
    auto symbolShown = [&](char16_t u) {
        return std::any_of(symbolFaces.begin(), symbolFaces.end(), [u](const QRawFont& r) { return r.supportsCharacter(QChar(u)); });
    };
    for (int k = 1; k < kSymbolCount; ++k) {
        const TKvEqSymbolEntry& s = SymbolTable(k);
        // Entries not drawn only from Symbol need a Unicode glyph, and entries not drawn only as
        // Unicode need their Symbol byte mapped to a character that one of the Symbol families
        // supports.
        if (s.Drawing != sdSymbol) {
            EXPECT_TRUE(shown(s.Unicode)) << k;
        }
        if (s.Drawing != sdUnicode) {
            EXPECT_TRUE(symbolShown(fontfaces::symbolByteToUnicode(s.SymbolChar))) << k;
        }
    }
    for (int code = 1; code < kOperatorCount; ++code) {
        EXPECT_TRUE(shown(OperatorUnicode(code).unicode())) << code;
        // Only operators with a nonzero Symbol byte get the Symbol-face check.
        if (OperatorSymbolByte(code)) {
            EXPECT_TRUE(symbolShown(fontfaces::symbolByteToUnicode(OperatorSymbolByte(code)))) << code;
        }
    }
}
