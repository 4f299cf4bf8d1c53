// The scanner: token kinds and texts for every form of the language, positions, and the
// absolute-value pre-pass.
#include "expr/RIRExprParserScanner.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace rir;

namespace {

// "kind:text" of every token up to the end.
QString scanAll(const QString& text, bool strayLetters = true)
{
    // With strayLetters the derived scanner splits an unknown letter run into one-letter tokens of
    // kind 5. The base scanner returns the run as a single kind-120 token.
    std::unique_ptr<TTDXExprParserScanner> s;
    if (strayLetters)
        s = std::make_unique<TTDXExprParserScannerX>();
    else
        s = std::make_unique<TTDXExprParserScanner>();
    // Reset after Load puts the position at the start of the text; Scan is only called after both.
    s->Load(text);
    s->Reset();
    QStringList out;
    // The guard stops after 1000 tokens, so a scanner that never returns EOF ends the loop instead
    // of hanging the test.
    for (int guard = 0; guard < 1000; ++guard) {
        const TTDXExprToken t = s->Scan();
        if (t.kind == tok::EOF_)
            break;
        // Each token is written as its numeric kind, a colon and its exact source text, so kind
        // and span are checked together.
        out << QString::number(t.kind) + u':' + s->TokenText(t);
    }
    return out.join(u' ');
}

} // namespace

TEST(Scanner, TokenForms)
{
    struct Case {
        const char* text;
        const char* tokens;
    };
    // Traced cases: "sine" gives sin then e, and "PIE" gives PI then E. "arcx" completes no
    // keyword, so it splits into letters. "1e5" has no exponent form. A trailing dot after a
    // reference, or an unterminated quote, ends in kind 120 or in no further tokens.
    const Case cases[] = {
        // Keywords: the longest keyword complete where the walk stops.
        {"sinx", "60:sin 5:x"},
        {"sine", "60:sin 47:e"},
        {"ex", "5:e 5:x"},
        {"an", "5:a 5:n"},
        {"xor", "5:x 10:or"},
        {"Pi pI PI", "46:Pi 46:pI 46:PI"},
        {"PIE", "46:PI 47:E"},
        {"FLOORX", "86:FLOOR 5:X"},
        {"sinh cosh max_ logx divx gcsr arcsinh", "66:sinh 67:cosh 101:max_ 108:logx 97:divx 89:gcsr 80:arcsinh"},
        {"frac2mnum ifthen neqcase", "57:frac2mnum 72:ifthen 112:neqcase"},
        {"arcx", "5:a 5:r 5:c 5:x"},
        {"b y", "5:b 5:y"},
        {"E", "47:E"},
        // Numbers.
        {"12.", "2:12."},
        {"1..5", "1:1 2:. 2:.5"},
        {"3.25 .5 .", "2:3.25 2:.5 2:."},
        {"1e5", "1:1 47:e 1:5"},
        // References.
        {"~[price.total]", "4:~[price.total]"},
        {"~price.~unit", "4:~price.~unit"},
        {"~a.2b ~_x", "4:~a.2b 4:~_x"},
        {"~price. ", "120:~price."},
        {"~1", "120:~ 1:1"},
        // Entities and the keyword table.
        {"&pi; &PI; &times; &div; &lbracket; &inf; &exp;", "48:&pi; 48:&PI; 30:&times; 31:&div; 42:&lbracket; 50:&inf; 49:&exp;"},
        {"&alpha;", "6:&alpha;"},
        {"&alpha", "120:&alpha"},
        // Objects and markup openers.
        {"@graph1.response", "7:@graph1.response"},
        {"@a:b.c.d", "7:@a:b.c.d"},
        {"@@W", "7:@@W"},
        {"@sup{ @RT{ @abs{ @DIV{ @mnum{ @cnum{ @curr{ @negp{", "34:@sup{ 36:@RT{ 38:@abs{ 41:@DIV{ 113:@mnum{ 115:@cnum{ 116:@curr{ 117:@negp{"},
        {"@sub", "74:@sub"},
        {"@SUP @RTX{", "7:@SUP 7:@RTX 75:{"},
        {"@1", "120:@ 1:1"},
        {"@a.", "120:@a."},
        // Models and currency.
        {"$Demand", "8:$Demand"},
        {"$5", "3:$ 1:5"},
        {"\u20AC\u00A3\u00A5", "3:\u20AC 3:\u00A3 3:\u00A5"},
        // Strings.
        {"'it''s'", "9:'it''s'"},
        {"\"a\"\"b\" 'x'", "9:\"a\"\"b\" 9:'x'"},
        {"'a\nb'", "9:'a\nb'"},
        {"'open", ""},
        {"1 'open rest", "1:1"},
        // Operators.
        {"<= >= <> < > = ! ? | ^ ;", "16:<= 17:>= 18:<> 14:< 15:> 13:= 33:! 25:? 24:| 32:^ 37:;"},
        {"( ) [ ] { } , + - * /", "39:( 40:) 21:[ 23:] 75:{ 35:} 22:, 26:+ 27:- 28:* 29:/"},
        // No symbols.
        {"% # : \\ _a `", "120:% 120:# 120:: 120:\\ 120:_ 5:a 120:`"},
        {"\x01", "120:\x01"},
        {"\u00E9", "120:\u00E9"},
        // A NUL or Ctrl-Z ends the text.
        {"1\x1A" "2", "1:1"},
        {"1\0" "2", "1:1"},
    };
    // Cases are UTF-8 literals, converted so the non-ASCII currency signs and letters reach the
    // scanner as single characters.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(scanAll(QString::fromUtf8(c.text)), QString::fromUtf8(c.tokens));
    }
}

TEST(Scanner, StrayLetterRuleBelongsToTheParserScanner)
{
    // The base scanner keeps an unknown run whole, while the parser's scanner splits it into
    // letters.
    EXPECT_EQ(scanAll("an", false), "120:an");
    EXPECT_EQ(scanAll("ex", false), "120:ex");
    EXPECT_EQ(scanAll("ex", true), "5:e 5:x");
}

TEST(Scanner, LinesAndColumns)
{
    TTDXExprParserScannerX s;
    s.Load("ab +\n  x\r\n1\ry");
    s.Reset();
    struct Expect {
        int line, col;
    };
    const Expect expected[] = {{1, 2}, {1, 3}, {1, 5}, {2, 3}, {3, 2}, {4, 1}};
    for (const Expect& e : expected) {
        const TTDXExprToken t = s.Scan();
        EXPECT_EQ(t.line, e.line) << s.TokenText(t).toStdString();
        EXPECT_EQ(t.col, e.col) << s.TokenText(t).toStdString();
    }
    // Scanning past the end keeps returning EOF rather than failing.
    EXPECT_EQ(s.Scan().kind, tok::EOF_);
    EXPECT_EQ(s.Scan().kind, tok::EOF_);
}

TEST(Scanner, PrepareAbsBars)
{
    struct Case {
        const char* in;
        const char* out;
    };
    // Each expected output fixes which bars become '?'; bars inside single- or double-quoted
    // strings are left as they are.
    const Case cases[] = {
        {"|x|+|y|", "|x?+|y?"},
        {"'a|b'+|x|", "'a|b'+|x?"},
        {"\"it's |\"+|x|", "\"it's |\"+|x?"},
        {"||x|+1|", "|?x|+1?"},
        {"no bars", "no bars"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PrepareAbsBars(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}
