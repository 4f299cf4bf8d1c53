/*
 * Checks the text-run tokenizer and the text node of the equation tree. It covers how a run is cut
 * into function, text, integer, float, comma and variable tokens under the parser's options, and
 * how a document splits its rows into typed runs by its settings. It also checks how each run's
 * kind sets its font, padding, metrics, drawing, caret geometry and editing behaviour. Most cases
 * build documents with Doc and T and measure them under FakeFonts, whose character widths give the
 * pixel numbers expected below.
 */
#include "EqTestSupport.h"

#include "platform/canvas/RecordingCanvas.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace eqtest;

TEST(TKvEqTextParser, TokensOfARun)
{
    // One input run, whether the default function list is installed for it, and the expected
    // tokens, each written as text(kind).
    struct Case {
        const char16_t* text;
        bool functions;
        QStringList tokens; // text(kind)
    };
    const QStringList functions = TKvEqDocument::DefaultFunctionNames();
    const Case cases[] = {
        {u"sinhx", true, {"sinh(function)", "x(text)"}},
        {u"exp2", true, {"exp(function)", "2(integer)"}},
        {u"E", true, {"E(text)"}},
        {u"e", true, {"e(function)"}},
        {u"Exp", true, {"Exp(function)"}},
        // The constants e and i only on their own: inside a word they are its letters.
        {u"2e", true, {"2(integer)", "e(function)"}},
        {u"i", true, {"i(function)"}},
        {u"Area", true, {"A(text)", "r(text)", "e(text)", "a(text)"}},
        {u"time", true, {"t(text)", "i(text)", "m(text)", "e(text)"}},
        {u"sine", true, {"sin(function)", "e(text)"}},
        {u"sinx", false, {"s(text)", "i(text)", "n(text)", "x(text)"}},
        {u"3.5x,2", false, {"3.5(float)", "x(text)", ",(comma)", "2(integer)"}},
        {u"12,345", false, {"12,345(integer)"}},
    };
    // A fresh parser for each case, so no option or function list carries over from the previous
    // input.
    for (const Case& c : cases) {
        TKvEqTextParser p;
        // With comma numbers allowed, a comma between digit groups stays inside the number, as in
        // "12,345". A comma after a letter, as in "3.5x,2", becomes its own comma token.
        p.AllowCommaNumbers = true;
        // Without SetFunctionList no function tokens appear: "sinx" with functions off comes out
        // as four single letters.
        if (c.functions)
            p.SetFunctionList(&functions);
        p.SetText(QString::fromUtf16(c.text));
        QStringList tokens;
        // Tokens are pulled one at a time until HasMore is false. TokenText gives the text of the
        // token that NextToken just returned.
        while (p.HasMore()) {
            const TKvEqTextKind k = p.NextToken();
            tokens.append(p.TokenText() + u'(' + TextKindName(k) + u')');
        }
        EXPECT_EQ(tokens, c.tokens) << QString::fromUtf16(c.text).toStdString();
    }
}

TEST(TKvEqTextParser, VariablesAfterATilde)
{
    TKvEqTextParser p;
    int asked = 0;
    // The host is called with the whole buffer and a start position, and on success sets n to the
    // variable's length. For "~abc" start is 2, so start - 1 is the index of the letter after the
    // tilde, and buf.mid(1, 2) is "ab". The token then spans the tilde and two letters: "~ab".
    p.VariableTest = [&](TKvEqDocument*, const QString& buf, int start, int& n) {
        asked = start;
        if (buf.mid(start - 1, 2) == u"ab") {
            n = 2;
            return true;
        }
        return false;
    };
    p.SetText(QStringLiteral("~abc"));
    EXPECT_EQ(p.NextToken(), tkVariable);
    EXPECT_EQ(p.TokenText(), "~ab");
    EXPECT_EQ(asked, 2);
    // The leftover "c" after the accepted variable is plain text.
    EXPECT_EQ(p.NextToken(), tkText);
    p.SetText(QStringLiteral("~x"));
    // When the host rejects the name, only the tilde is taken, as a text token.
    EXPECT_EQ(p.NextToken(), tkText);
    EXPECT_EQ(p.TokenText(), "~");
    // A host that reports a length beyond the text is not trusted.
    p.VariableTest = [](TKvEqDocument*, const QString&, int, int& n) {
        n = 50;
        return true;
    };
    p.SetText(QStringLiteral("~x"));
    // With a length of 50 on the two-character "~x", the tilde still comes out as text, not as a
    // variable.
    EXPECT_EQ(p.NextToken(), tkText);
}

TEST(TKvEqText, RowsSplitRunsByTheDocumentSettings)
{
    FakeFonts fonts;
    // GetMetrics makes the document cut its runs. mid(11) strips the "TKvEqText: " prefix of each
    // debug name (nine letters, a colon and a space), leaving text(kind).
    auto names = [](TKvEqDocument& d) {
        d.GetMetrics();
        QStringList out;
        for (TKvEqNode* c : d.Children())
            out.append(c->GetDebugName().mid(11));
        return out;
    };
    auto doc = Doc({T("xy2")});
    // A digit ends a letter run: "xy2" becomes the text "xy" and the integer "2".
    EXPECT_EQ(names(*doc), (QStringList{"xy(text)", "2(integer)"}));

    auto si = Doc({T("12"), T(" "), T("345")});
    // With SIComma the space acts as a group separator, so the three runs "12", " " and "345"
    // merge into the single integer "12 345".
    si->SIComma = true;
    EXPECT_EQ(names(*si), (QStringList{"12 345(integer)"}));

    auto f = Doc({T("sinhx+exp2")});
    // With functions off, "sinhx+exp" stays one text run and only the trailing 2 is split off.
    // After SetInterpretFunctions the same runs are cut again: sinh and exp become functions, and
    // "x+" between them stays text.
    EXPECT_EQ(names(*f), (QStringList{"sinhx+exp(text)", "2(integer)"}));
    f->SetInterpretFunctions(true);
    EXPECT_EQ(names(*f), (QStringList{"sinh(function)", "x+(text)", "exp(function)", "2(integer)"}));

    auto money = Doc({T("$12,345")});
    // AllowDollarNumbers keeps the dollar sign inside the integer run instead of leaving it as
    // text.
    money->AllowDollarNumbers = true;
    EXPECT_EQ(names(*money), (QStringList{"$12,345(integer)"}));
}

TEST(TKvEqText, MetricsAndStyleByKind)
{
    FakeFonts fonts;
    const TextMetrics tm = FakeFonts::tm();
    const int em = FakeFonts::em();
    auto* fn = T("sin");
    auto* e = T("e");
    auto* var = T("xg");
    auto* num = T("12");
    // Four text runs and three operators: the seven nodes give the seven text draws counted below.
    auto doc = Doc({fn, Op('+'), var, Op('+'), num, Op('+'), e});
    doc->SetInterpretFunctions(true);
    doc->SetItalicizeVariables(true);
    doc->SetColorCoding(true);
    doc->EnsureLayout();
    EXPECT_EQ(fn->Kind(), tkFunction);
    EXPECT_TRUE(fn->GetFont().bold());
    // The function's padding is 25 percent of the bold font's em, which in the fake engine is one
    // pixel more than the regular em.
    EXPECT_EQ(fn->Pad(), PercentOf(25, em + 1)); // the em of the bold font
    // Three bold characters of 13 + 1 pixels each, plus the padding on both sides.
    EXPECT_EQ(fn->GetWidth(), 3 * (13 + 1) + 2 * fn->Pad());
    // The ascent leaves out the font's internal leading, and "sin" has no descender, so its
    // descent is 0.
    EXPECT_EQ(fn->NodeAscent(), tm.ascent - tm.internalLeading);
    EXPECT_EQ(fn->GetDescent(), 0);
    // With functions on, a lone e is the constant: italic like a variable, but not bold like sin.
    EXPECT_TRUE(e->GetFont().italic());
    EXPECT_FALSE(e->GetFont().bold());
    EXPECT_TRUE(var->GetFont().italic());
    EXPECT_EQ(var->GetDescent(), tm.descent); // "g" has a descender
    // Under colour coding a number takes the document's NumberCOlor and gets no padding, unlike a
    // function.
    EXPECT_EQ(num->GetFont().color(), doc->NumberCOlor);
    EXPECT_EQ(num->Pad(), 0);

    RecordingCanvas c;
    doc->Draw(c);
    const auto texts = c.opsOf(CanvasOp::Text);
    ASSERT_EQ(texts.size(), 7u);
    int x = 0, y = 0;
    fn->GetAbsolutePosition(x, y);
    // The function's text is drawn right of its node by the pad and raised by the internal
    // leading.
    EXPECT_EQ(texts[0].at, QPoint(x + fn->Pad(), y - tm.internalLeading));
    EXPECT_TRUE(texts[0].font.bold());
    // Index 4 is the number run, the fifth node in document order.
    EXPECT_EQ(texts[4].font.color(), doc->NumberCOlor);
}

TEST(TKvEqText, VariablesAreColouredWhenTheHostKnowsThem)
{
    FakeFonts fonts;
    auto doc = Doc({T("~a+b")});
    // The host claims one character and accepts only the letter 'a'. So "~a" becomes a variable
    // and is drawn first in VarCOlor.
    doc->OnVarExists = [](TKvEqDocument*, const QString& buf, int start, int& n) {
        n = 1;
        return buf[start - 1] == u'a';
    };
    doc->SetColorCoding(true);
    RecordingCanvas c;
    doc->Draw(c);
    // Guards the [0] index below.
    ASSERT_GE(c.opsOf(CanvasOp::Text).size(), 1u);
    EXPECT_EQ(c.opsOf(CanvasOp::Text)[0].text, "~a");
    EXPECT_EQ(c.opsOf(CanvasOp::Text)[0].font.color(), doc->VarCOlor);
}

TEST(TKvEqText, HasDescender)
{
    // Plain lowercase letters without tails, a dot and digits report no descender.
    EXPECT_FALSE(TKvEqText::HasDescender(QStringLiteral("abc.123")));
    // Besides the tailed letters, strings holding a space, a comma, a brace or a parenthesis also
    // report a descender.
    for (const char* s : {"g", "y", "Q", "p", "a b", "x,", "{", "(1)"})
        EXPECT_TRUE(TKvEqText::HasDescender(QString::fromLatin1(s))) << s;
}

TEST(TKvEqText, CaretPositionsFollowThePrefixWidths)
{
    FakeFonts fonts;
    auto* run = T("abc");
    auto doc = Doc({run});
    doc->EnsureLayout();
    int x = 0, y = 0;
    run->GetAbsolutePosition(x, y);
    const int h = run->GetHeight();
    // A caret is one pixel wide, one pixel left of its boundary, and as tall as the run. Index 2
    // sits at 2 × 13 = 26 pixels.
    EXPECT_EQ(run->GetCaretRect(0), QRect(x - 1, y, 1, h));
    EXPECT_EQ(run->GetCaretRect(2), QRect(x + 26 - 1, y, 1, h));
    // Index 4 lies past the end of a three-character run, so its caret rect is empty.
    EXPECT_TRUE(run->GetCaretRect(4).isEmpty());
    // Range 1 to 3 starts one pixel before boundary 1 (x + 12) and ends at boundary 3 (x + 39): 39
    // − 12 = 27 pixels wide.
    EXPECT_EQ(run->GetRangeRect(1, 3), QRect(x + 12, y, 27, h));
    // Each character is 13 pixels wide: the nearer boundary wins, the later one on a tie.
    const std::pair<int, int> table[] = {{-3, 0}, {0, 0}, {6, 0}, {7, 1}, {13, 1}, {19, 1}, {20, 2}, {100, 3}};
    // Offsets before the run clamp to 0 and offsets past it clamp to 3. At 6 the boundary 0 is
    // nearer (6 pixels against 7); at 7 the boundary 13 is nearer.
    for (auto [dx, index] : table)
        EXPECT_EQ(run->CaretIndexAt(x + dx, y), index) << dx;
}

TEST(TKvEqText, EditingARun)
{
    auto doc = Doc({T("abcd")});
    auto* run = static_cast<TKvEqText*>(doc->GetChild(0));
    // Splitting after one character leaves "a" in this node and adds the rest as a second node.
    run->SplitAt(1);
    EXPECT_EQ(doc->GetCount(), 2);
    EXPECT_EQ(run->Text(), "a");
    run->SetText(QStringLiteral("abcd"));
    // Removes the split-off "bcd" node, so the document holds only the run again before the
    // insert.
    doc->ExtractAt(1);
    // Inserting an operator at index 2 cuts "abcd" around it: "ab", "+", "cd".
    run->InsertNodes(Nodes({Op('+')}), 2);
    EXPECT_EQ(doc->WriteText(), "ab+cd");
    auto* rest = static_cast<TKvEqText*>(doc->GetChild(2));
    // A range of 0 to 1 removes the first character, turning "cd" into "d".
    TKvEqCaretEvent del(ckNone, 0, 1, doc.get());
    rest->DeleteRange(del);
    EXPECT_EQ(rest->Text(), "d");
    TKvEqCaretEvent single(ckNone, 0, 0, doc.get());
    // A 0 to 0 range still removes the remaining character, leaving the run empty.
    rest->DeleteRange(single);
    EXPECT_TRUE(rest->IsEmpty());
    // The clone keeps the run's text and kind.
    std::unique_ptr<TKvEqNode> copy(static_cast<TKvEqText*>(doc->GetChild(0))->Clone());
    EXPECT_EQ(copy->GetDebugName(), "TKvEqText: ab(text)");
}
