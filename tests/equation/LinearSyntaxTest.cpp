// Reading and writing the linear equation syntax: every keyword, entity and escape reads into
// its nodes and writes back; the number forms; error messages with their columns; bounds on
// outside texts.
#include "LinearSyntaxSupport.h"

#include "equation/KvEqLinearText.h"
#include "platform/Cp1252.h"
#include "platform/Exception.h"

#include <gtest/gtest.h>

using namespace eqtest;

namespace {

// One row of the round-trip table. settings defaults to the DocSettings defaults.
struct RoundTrip {
    const char* input;
    const char* picture; // the tree after normalisation
    const char* written;
    DocSettings settings = {};
};

// Reads the text, checks the tree and the text written, then that the written text reads
// back to the same text, that clones of the nodes write the same text and that measuring
// changes nothing in the text.
void CheckRoundTrip(const QString& input, const QString& picture, const QString& written, const DocSettings& settings)
{
    // Tags every failure below with the input text.
    SCOPED_TRACE(input.toStdString());
    FakeFonts fonts;
    auto doc = NewDoc(settings);
    doc->SetText(input);
    const QString text = doc->WriteText();
    EXPECT_EQ(Picture(doc.get()), picture);
    EXPECT_EQ(text, written);

    auto again = NewDoc(settings);
    again->SetText(text);
    EXPECT_EQ(again->WriteText(), text) << "the written text reads back differently";

    auto copy = NewDoc(settings);
    // Each top-level node is cloned into a fresh document with the same settings. The clones must
    // give the same picture and text.
    for (TKvEqNode* child : doc->Children())
        copy->Add(child->Clone());
    EXPECT_EQ(Picture(copy.get()), picture);
    EXPECT_EQ(copy->WriteText(), text);

    // Measured from scratch: the text stays the same.
    auto measured = NewDoc(settings);
    measured->SetText(input);
    // GetMetrics cuts the runs as layout does, so this checks that cutting and measuring leave the
    // written text unchanged.
    measured->GetMetrics();
    measured->EnsureLayout();
    EXPECT_EQ(measured->WriteText(), text);
}

// Runs CheckRoundTrip once for each row of kRoundTrips.
class RoundTripTest : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(RoundTripTest, ReadsWritesAndReadsBack)
{
    const RoundTrip& r = GetParam();
    CheckRoundTrip(QString::fromUtf8(r.input), QString::fromUtf8(r.picture), QString::fromUtf8(r.written), r.settings);
}

// Only authoring switched on; every other setting stays at its default.
DocSettings Authoring()
{
    DocSettings s;
    s.authoring = true;
    return s;
}

// Only function interpretation switched on.
DocSettings Functions()
{
    DocSettings s;
    s.functions = true;
    return s;
}

// Operator codes appear as numbers: in "a-b*c/d=e" they are 3, 4, 5 and 6. Braces only group, so
// "{ab}c" is the single run "abc". An unknown entity stays text and is written escaped. Alias
// spellings such as MIX and OVERUNDR are written under their main keyword. A mixed number becomes
// one Mnum node only when authoring; otherwise it is a run plus a Divide, which is written back as
// @MNUM only when the whole part is a number.
const RoundTrip kRoundTrips[] = {
    // text, operators, brackets, groups
    {"x2+y", "{T:x T:2 O:2 T:y}", "x2+y"},
    {"{ab}c", "{T:abc}", "abc"},
    {"a-b*c/d=e", "{T:a O:3 T:b O:4 T:c O:5 T:d O:6 T:e}", "a-b*c/d=e"},
    {"a<b>c,d", "{T:a<b>c T:, T:d}", "a<b>c,d"},
    {"(a)[b]", "{P:( T:a P:) P:[ T:b P:]}", "(a)&lbracket;b&rbracket;"},
    {"$5", "{T:$ T:5}", "$5"},
    {"\t x \r\n", "{T: x }", " x "},
    // entities
    {"&alpha;+&INFIN;", "{S:alpha O:2 S:infin}", "&alpha;+&infin;"},
    {"&le;&lt;&GE;&emptyop;&plusminus;", "{O:10 O:8 O:11 O:0 O:18}", "&le;&lt;&ge;&emptyop;&plusminus;"},
    {"&lbracket;x&rbracket;&lbrace;y&rbrace;", "{P:[ T:x P:] P:{ T:y P:}}", "&lbracket;x&rbracket;&lbrace;y&rbrace;"},
    {"&foo;x", "{T:&foo;x}", "\\&foo\\;x"},
    {"&integral;&contourintegral;&sum;", "{Integral(1)[] Integral(3)[] Sum(1)[]}", "&integral;&contourintegral;&sum;"},
    // escapes
    {"x^{2}+\\{y\\}", "{T:x SuperScript[T:2] O:2 C:{ T:y C:}}", "x@Sup{2}+\\{y\\}"},
    {"\\;\\&\\@\\\\\\^\\_\\\"\\'", "{C:; C:& C:@ C:\\ C:^ C:_ C:\" C:'}", "\\;\\&\\@\\\\\\^\\_\\\"\\'"},
    {"\\a\\ \\8", "{C:a C:  C:8}", "\\a \\8"},
    // fractions, scripts, roots, mixed numbers
    {"@DIV{1;2}", "{Divide(0)[T:1|T:2]}", "@DIV{1;2}"},
    {"@div{x;y}", "{Divide(0)[T:x|T:y]}", "@DIV{x;y}"},
    {"@DIVSM{a;b}", "{Divide(1)[T:a|T:b]}", "@DIVSM{a;b}"},
    {"@SUP{2}^{3}", "{SuperScript[T:2] SuperScript[T:3]}", "@Sup{2}@Sup{3}"},
    {"@SUB{i}_{j}", "{SubScript[T:i] SubScript[T:j]}", "@Sub{i}@Sub{j}"},
    {"@SUPSUB{x;2;i}", "{SupSub[T:x|T:2|T:i]}", "@SupSub{x;2;i}"},
    {"@RT{x}", "{Sqrt[T:x]}", "@RT{x}"},
    {"@RT{x;3}", "{Sqrt[T:x|T:3]}", "@RT{x;3}"},
    {"@MNUM{2;1;3}", "{T:2 Divide(0)[T:1|T:3]}", "@MNUM{2;1;3}"},
    {"@MIX{2;1;3}", "{T:2 Divide(0)[T:1|T:3]}", "@MNUM{2;1;3}"},
    {"@MIX{2;1;3}", "{Mnum[T:2|T:1|T:3]}", "@MNUM{2;1;3}", Authoring()},
    {"@MNUM{2;x;3}", "{T:2 Divide(0)[T:x|T:3]}", "2@DIV{x;3}"},
    {"2 @DIV{1;3}", "{T:2 T:  Divide(0)[T:1|T:3]}", "@MNUM{2;1;3}"},
    {"2@DIV{1;3}", "{T:2 Divide(0)[T:1|T:3]}", "2@DIV{1;3}", Authoring()},
    {"2@DIVSM{1;3}", "{T:2 Divide(1)[T:1|T:3]}", "2@DIVSM{1;3}"},
    // limits and big operators
    {"@OVERUNDER{x;a;b}", "{OverUnder(1)[T:x|T:a|T:b]}", "@OVERUNDER{x;a;b}"},
    {"@OVERUNDR{x;a;b}", "{OverUnder(1)[T:x|T:a|T:b]}", "@OVERUNDER{x;a;b}"},
    {"@OVER{lim;n}", "{OverUnder(2)[T:lim|T:n]}", "@OVER{lim;n}"},
    {"@UNDER{lim;n}", "{OverUnder(3)[T:lim|T:n]}", "@UNDER{lim;n}"},
    {"@INTEGRAL{0;1}", "{Integral(0)[T:0|T:1]}", "@INTEGRAL{0;1}"},
    {"@INTEGRAL{;}", "{Integral(0)[]}", "@INTEGRAL{;}"},
    {"@INTEGRAL{;b}", "{Integral(0)[|T:b]}", "@INTEGRAL{;b}"},
    {"@SUM{i=1;n}", "{Sum(0)[T:i O:6 T:1|T:n]}", "@SUM{i=1;n}"},
    {"@SUM{;}", "{Sum(0)[]}", "@SUM{;}"},
    // long division, angle, synthetic division, check table
    {"@LDIV{156;12}", "{LDiv[T:156|T:12]}", "@LDiv{156;12}"},
    {"@LDIVQ{156;12;13}", "{LDiv[T:156|T:12|T:13]}", "@LDivQ{156;12;13}"},
    {"@CIS{2;30}", "{CIS(1)[T:2|T:30]}", "@CIS{2;30}"},
    {"@SYNDIV{1 -3 2;1}", "{CIS(2)[T:1 T:  O:3 T:3 T:  T:2|T:1]}", "@SYNDIV{1 -3 2;1}"},
    {"@CHECK{2x+1=7;{2x};{6}}", "{Check[T:2 T:x O:2 T:1 O:6 T:7|T:2 T:x|T:6]}", "@CHECK{2x+1=7;{2x};{6}}"},
    {"@CHECK{h;{a;b};{c;d}}", "{Check[T:h|T:a|T:b|T:c|T:d]}", "@CHECK{h;{a;b};{c;d}}"},
    // a shorter column is padded with empty rows, nothing moves to the other column
    {"@CHECK{h;{a;b};{c}}", "{Check[T:h|T:a|T:b|T:c|]}", "@CHECK{h;{a;b};{c;}}"},
    {"@CHECK{h;{a};{b;c;d}}", "{Check[T:h|T:a|||T:b|T:c|T:d]}", "@CHECK{h;{a;;};{b;c;d}}"},
    {"@CHECK{;{};{}}", "{Check[||]}", "@CHECK{;{};{}}"},
    // matrices
    {"@MAT{{a;b};{c;d}}", "{Mat(1/0,2)[T:a|T:b|T:c|T:d]}", "@MAT{{a;b};{c;d}}"},
    {"@MAT{{1;2;3};{4}}", "{Mat(1/0,3)[T:1|T:2|T:3|T:4]}", "@MAT{{1;2;3};{4;;}}"},
    {"@TABLER{{x}}", "{Mat(18/0)[T:x]}", "@TABLER{{x}}"},
    // style, size, embedded control, number keywords
    {"@I{x}@B{y}", "{Italic(1)[T:x] Italic(0)[T:y]}", "@i{x}@b{y}"},
    {"@i{@b{x}}", "{Italic(1)[Italic(0)[T:x]]}", "@i{@b{x}}"},
    {"@SIZE{x}", "{Bigger(1)[T:x]}", "@SIZE{x;1}"},
    {"@SIZE{x;-2}", "{Bigger(-2)[T:x]}", "@SIZE{x;-2}"},
    {"@SIZE{x;+4}", "{Bigger(4)[T:x]}", "@SIZE{x;4}"},
    {"@SIZE{x; 3}", "{Bigger(3)[T:x]}", "@SIZE{x;3}"},
    {"@INPUT{ans1}+1", "{IN:ans1 O:2 T:1}", "@INPUT{ans1}+1"},
    {"@NUM{1}2", "{T:12}", "12"},
    {"NUM('12-34')", "{T:12 T:- T:34}", "12-34"},
    {"NUM('it''s')", "{T:it's}", "it's"},
    {"@CNUM{1234.5}", "{T:1,234.5}", "@CNUM{1234.5}"},
    {"@CNUM{5}", "{T:    T:5}", "   5"},
    {"@CNUM{1234567}", "{T:1,234,567}", "@CNUM{1234567}"},
    {"@CNUM{-$(1234.50)}", "{O:3 T:$ P:( T:1,234.50 P:)}", "-$(@CNUM{1234.50})"},
    {"@CNUM{$1000}", "{T:$ T:1,000}", "$@CNUM{1000}"},
    {"@CURR{-(1234.5)}", "{O:3 T:$ P:( T:1234.5 P:)}", "-$(1234.5)"},
    {"@CURR{12}", "{T:$ T:12}", "$12"},
    {"@NEGP{5}", "{P:( T:5 P:)}", "(5)"},
    {"@NEGP{-5}", "{T:5}", "5"},
    // writer rules
    {"logx", "{T:log T:x}", "log x", Functions()},
    {"log x", "{T:log T: x}", "log x", Functions()},
    {"num(x)", "{}", ""},
    {"{num}(x)", "{T:num P:( T:x P:)}", "nu{}m(x)"},
    {"{NUM}(2)", "{T:NUM P:( T:2 P:)}", "NU{}M(2)"},
};

// Registers one test per row of kRoundTrips under the prefix Linear.
INSTANTIATE_TEST_SUITE_P(Linear, RoundTripTest, ::testing::ValuesIn(kRoundTrips));

// A character node that would read back as a text run keeps its backslash: the written text
// reads back to the same nodes, not to a run that merges and is cut into numbers or functions.
TEST(LinearSyntaxEscapes, CharacterNodesReadBackAsThemselves)
{
    // Each escaped character would merge with its neighbours as plain text, into letters, digits,
    // a function name, a decimal or a variable.
    const char* const texts[] = {"\\a", "\\1\\2", "x\\a", "\\s\\i\\n", "\\.5", "\\~a", "2\\{\\}"};
    for (const char* t : texts) {
        const QString input = QString::fromLatin1(t);
        SCOPED_TRACE(t);
        auto doc = NewDoc();
        doc->SetText(input);
        // The written text must be the input exactly, backslashes included.
        EXPECT_EQ(doc->WriteText(), input);
        auto again = NewDoc();
        again->SetText(doc->WriteText());
        EXPECT_EQ(Picture(again.get()), Picture(doc.get()));
    }
}

// Every keyword of a family reads into its node and kind and writes back its written form.
TEST(LinearSyntaxKeywords, EveryOneRowKeywordOfTheFamilies)
{
    // The keywords of one family and the class they all read into, named without its TKvEq prefix.
    struct Family {
        QStringList words;
        QString className;
    };
    const Family families[] = {
        {{"ABS", "ABSL", "ABSR", "NORM", "NORML", "NORMR"}, "ABS"},
        {{"OVERBAR", "UNDRBAR", "OVDBBAR", "UNDBBAR", "ARROWL", "ARROWR", "ARROWDB", "RAYL", "RAYR", "RAYDB",
             "OVERBRC", "UNDRBRC", "ARC", "SLASH", "HAT", "TILDE", "ACCENT", "UMLAUT", "REP", "SIDOT"},
            "BAR"},
        {{"PRIME", "PRIME2", "PRIME3"}, "Prime"},
        {{"CBRACE", "CBRACEL", "CBRACER", "PAREN", "PARENL", "PARENR", "BRACE", "BRACEL", "BRACER", "VECTOR",
             "VECTORL", "VECTORR", "GRINT", "DBRACEL", "DBRACER", "HBRACE", "HBRACET", "HBRACEB"},
            "CBrace"},
    };
    for (const Family& f : families)
        for (const QString& word : f.words) {
            // The expected written form keeps the keyword in upper case as listed.
            const QString written = u'@' + word + QStringLiteral("{x+1}");
            // Read in lower case: keywords ignore case.
            const QString input = u'@' + word.toLower() + QStringLiteral("{x+1}");
            auto doc = NewDoc();
            doc->SetText(input);
            ASSERT_EQ(doc->GetCount(), 1) << word.toStdString();
            auto* node = dynamic_cast<TKvEqComposite*>(doc->GetChild(0));
            ASSERT_NE(node, nullptr);
            EXPECT_EQ(QString::fromLatin1(node->ClassName()), QStringLiteral("TKvEq") + f.className) << word.toStdString();
            // GetKeyword returns the word in its listed upper-case spelling, whatever case was
            // read.
            EXPECT_EQ(node->GetKeyword(), word);
            // The picture is taken from this document, so CheckRoundTrip checks the written form,
            // the read-back, the clones and layout rather than a fixed kind number.
            const QString picture = Picture(doc.get());
            CheckRoundTrip(input, picture, written, {});
        }
}

TEST(LinearSyntaxKeywords, EveryMatrixKind)
{
    // The position in this list plus one is the matrix kind shown in the picture.
    const QStringList words = {"MAT", "MATL", "MATR", "AUGMENT", "AUGMENTL", "AUGMENTR", "ROW", "ROWL", "ROWR",
        "COLUMN", "COLUMNL", "COLUMNR", "TAB", "TABL", "TABR", "TABLE", "TABLEL", "TABLER"};
    for (int i = 0; i < words.size(); ++i) {
        const QString kind = rir::numtext::formatInt(i + 1);
        // The shorter second row "3" is written padded to two cells, as "{3;}".
        CheckRoundTrip(u'@' + words[i].toLower() + QStringLiteral("{{1;2};{3}}"),
            QStringLiteral("{Mat(") + kind + QStringLiteral("/0,2)[T:1|T:2|T:3]}"),
            u'@' + words[i] + QStringLiteral("{{1;2};{3;}}"), {});
    }
}

// ---- number forms and the settings they follow ----

struct WrittenNumber {
    // A run added directly, the settings, the text the document writes, and the picture of the run
    // after reading that text back.
    const char* run;      // one text run in a document
    DocSettings settings;
    const char* written;  // what the document writes
    const char* readBack; // the run after reading the written text (normalised)
};

// Starts from the default settings and applies each change in order. The lambdas below capture
// nothing, so they convert to these function pointers.
DocSettings With(std::initializer_list<void (*)(DocSettings&)> changes)
{
    DocSettings s;
    for (auto change : changes)
        change(s);
    return s;
}

TEST(LinearSyntaxNumbers, RunsWriteTheirNumberFormsAndReadBack)
{
    const auto dollars = [](DocSettings& s) { s.dollarNumbers = true; };
    const auto negParens = [](DocSettings& s) { s.negParens = true; };
    const auto si = [](DocSettings& s) { s.siComma = true; };
    const auto decimalComma = [](DocSettings& s) { s.decimalComma = true; };
    const auto noCommas = [](DocSettings& s) { s.commaNumbers = false; };
    const auto euro = [](DocSettings& s) { s.currency = ecEuro; };
    // Grouped numbers are written through @CNUM without separators and come back formatted. A lone
    // currency amount goes through @CURR, and a bracketed negative through @NEGP. With comma
    // numbers off, "12,345" is written as is and reads back as three runs. With a decimal comma
    // and no grouping, "12,5" is written unchanged.
    const WrittenNumber cases[] = {
        {"12,345", {}, "@CNUM{12345}", "{T:12,345}"},
        {"1,234.56", {}, "@CNUM{1234.56}", "{T:1,234.56}"},
        {"12345", {}, "12345", "{T:12345}"},
        {"12,345", With({noCommas}), "12,345", "{T:12 T:, T:345}"},
        {"12 345", With({si}), "@CNUM{12345}", "{T:12 345}"},
        {"1 234,5", With({si, decimalComma}), "@CNUM{1234.5}", "{T:1 234,5}"},
        {"12,5", With({decimalComma}), "12,5", "{T:12,5}"},
        {"$12", With({dollars}), "@CURR{12}", "{T:$12}"},
        {"$12,5", With({dollars, si, decimalComma}), "@CURR{12.5}", "{T:$12,5}"},
        {"\u20ac7", With({dollars, euro}), "@CURR{7}", "{T:\u20ac7}"},
        {"$1,000", With({dollars}), "@CNUM{$1000}", "{T:$1,000}"},
        {"(5)", With({negParens}), "@NEGP{5}", "{T:(5)}"},
        {"(1,5)", With({negParens, si, decimalComma}), "@NEGP{1.5}", "{T:(1,5)}"},
        {"$(1,234)", With({negParens, dollars}), "@CNUM{$(1234)}", "{T:$(1,234)}"},
        {"$(12)", With({negParens, dollars}), "@CURR{(12)}", "{T:$(12)}"},
    };
    for (const WrittenNumber& c : cases) {
        const QString run = QString::fromUtf8(c.run);
        SCOPED_TRACE(run.toStdString());
        auto doc = NewDoc(c.settings);
        // The run is added, not parsed, so its text stays exactly as in the table.
        doc->Add(Own(new TKvEqText(run)));
        const QString written = doc->WriteText();
        EXPECT_EQ(written, QString::fromUtf8(c.written));
        auto back = NewDoc(c.settings);
        back->SetText(written);
        // Writing normalises the tree, so the picture is taken after a first write.
        back->WriteText();
        EXPECT_EQ(Picture(back.get()), QString::fromUtf8(c.readBack));
        EXPECT_EQ(back->WriteText(), written);
    }
}

TEST(LinearSyntaxNumbers, FormattedNumberFollowsTheDocumentSeparators)
{
    // A dot for groups and a comma for decimals: 1234567.25 is shown as "1.234.567,25". The
    // written text keeps the neutral form.
    DocSettings s;
    s.siComma = true;
    s.siCommaChar = QChar(u'.');
    s.decimalComma = true;
    auto doc = NewDoc(s);
    doc->SetText(QStringLiteral("@CNUM{1234567.25}"));
    doc->WriteText();
    EXPECT_EQ(Picture(doc.get()), QStringLiteral("{T:1.234.567,25}"));
    EXPECT_EQ(doc->WriteText(), QStringLiteral("@CNUM{1234567.25}"));
}

TEST(LinearSyntaxNumbers, CurrencySignOfTheDocument)
{
    // The currency setting picks the sign placed before the amount, as its own run.
    DocSettings s;
    s.currency = ecPound;
    auto doc = NewDoc(s);
    doc->SetText(QStringLiteral("@CURR{3}"));
    EXPECT_EQ(Picture(doc.get()), QStringLiteral("{T:\u00a3 T:3}"));
}

// ---- the row writer ----

TEST(LinearSyntaxWriter, MixedNumbersAreFusedOnlyOutsideAuthoring)
{
    // Builds "2", an optional node, and the fraction 1/3, then writes the document.
    auto build = [](bool authoring, TKvEqNode* between) {
        DocSettings s;
        s.authoring = authoring;
        auto doc = NewDoc(s);
        doc->Add(Own(T("2")));
        if (between)
            doc->Add(Own(between));
        doc->Add(Own(Frac(R("1"), R("3"))));
        return doc->WriteText();
    };
    // Nothing, a space character or a run of spaces between the parts still fuse into @MNUM. A
    // letter between them stops the fusion, and authoring never fuses.
    EXPECT_EQ(build(false, nullptr), QStringLiteral("@MNUM{2;1;3}"));
    EXPECT_EQ(build(false, C(' ')), QStringLiteral("@MNUM{2;1;3}"));
    EXPECT_EQ(build(false, T("   ")), QStringLiteral("@MNUM{2;1;3}"));
    EXPECT_EQ(build(false, T("x")), QStringLiteral("2x@DIV{1;3}"));
    EXPECT_EQ(build(true, nullptr), QStringLiteral("2@DIV{1;3}"));
}

TEST(LinearSyntaxWriter, WriteTextIsTheSameMeasuredOrNot)
{
    FakeFonts fonts;
    const QString inputs[] = {QStringLiteral("@CNUM{1234.5}+2 @DIV{1;3}"), QStringLiteral("{ab}{cd}1,000x"),
        QStringLiteral("@SUP{@CNUM{12345}}@MAT{{1,234;@NEGP{-5}}}")};
    for (const QString& input : inputs) {
        auto plain = NewDoc();
        plain->SetText(input);
        const QString unmeasured = plain->WriteText();
        auto measured = NewDoc();
        measured->SetText(input);
        measured->EnsureLayout();
        EXPECT_EQ(measured->WriteText(), unmeasured) << input.toStdString();
        // Writing did not change what the tree measures.
        EXPECT_EQ(plain->GetWidth(), measured->GetWidth());
    }
}

TEST(LinearSyntaxWriter, WritingKeepsTheTextShortcut)
{
    FakeFonts fonts;
    int reads = 0;
    // The reader is shared by all documents: this hook counts reads and forwards each one to
    // ReadLinearText.
    TKvEqDocument::SetTextReader([&reads](TKvEqDocument& target, const QString& text) {
        ++reads;
        ReadLinearText(target, text);
    });
    auto doc = NewDoc();
    doc->SetText(QStringLiteral("1,234+1,234"));
    EXPECT_EQ(doc->WriteText(), QStringLiteral("@CNUM{1234}+@CNUM{1234}"));
    // The tree is still what the same text produced, so this read is skipped and the count stays
    // 1.
    doc->SetText(QStringLiteral("1,234+1,234"));
    EXPECT_EQ(reads, 1) << "writing normalised the tree but did not change its content";
    doc->GetMetrics();
    // Adding a node counts as an edit, so the next SetText reads the text again.
    doc->Add(Own(T("x")));
    doc->SetText(QStringLiteral("1,234+1,234"));
    EXPECT_EQ(reads, 2) << "an edited tree reads its text again";
    EXPECT_EQ(doc->WriteText(), QStringLiteral("@CNUM{1234}+@CNUM{1234}"));
    // The hook captures the local counter by reference, so it is removed before the counter goes
    // out of scope.
    TKvEqDocument::SetTextReader(nullptr);
}

TEST(LinearSyntaxWriter, EscapeLinearText)
{
    EXPECT_EQ(EscapeLinearText(QStringLiteral("a&b@c\\d^e{f}g;h_i")), QStringLiteral("a\\&b\\@c\\\\d\\^e\\{f\\}g\\;h\\_i"));
    EXPECT_EQ(EscapeLinearText(QStringLiteral("x+(y)")), QStringLiteral("x+(y)"));
    QString s = QStringLiteral("NUM(x)+enum(y)+nUm(");
    // An empty group is inserted inside every "num" followed by '(', in any case and even inside a
    // longer word like "enum". This keeps the text from reading as the quoted NUM form.
    BreakQuotedNumberKeyword(s);
    EXPECT_EQ(s, QStringLiteral("NU{}M(x)+enu{}m(y)+nU{}m("));
}

// ---- errors ----

struct ParseError {
    // An input, the message expected after the frame, and the one-based column reported.
    const char* input;
    const char* message;
    int column;
};

// Returns the parse error's message, or "(no error)" when the text reads.
QString ErrorOf(const QString& input, const DocSettings& settings = {})
{
    auto doc = NewDoc(settings);
    try {
        doc->SetText(input);
    } catch (const EKvEqParseError& e) {
        return e.message();
    }
    return QStringLiteral("(no error)");
}

// The error of a text: the text quoted by its beginning only (a long text would bury the reason).
QString Framed(const QString& input, const QString& message, int column)
{
    // The frame is "Error in expression: ", the quoted text, a CRLF, then the message with its
    // column.
    const QString quoted = input.size() <= TKvEqParser::kMaxQuotedText ? input : input.left(TKvEqParser::kMaxQuotedText) + QStringLiteral("...");
    return QStringLiteral("Error in expression: ") + quoted + QStringLiteral("\r\n") + message + QStringLiteral(" near column ")
        + rir::numtext::formatInt(column);
}

TEST(LinearSyntaxErrors, MessagesAndColumns)
{
    // Columns are one-based. A missing closing brace is reported one past the end: "@DIV{1;2" has
    // eight characters, so column 9. An unknown keyword is reported at its at-sign, column 1.
    const ParseError cases[] = {
        {"@DIV{1;2", "\"}\" expected", 9},
        {"1}", "Text after end of valid expression", 2},
        {"@FOO{1}", "Text after end of valid expression", 1},
        {"x;y", "Text after end of valid expression", 2},
        {"&", "Text after end of valid expression", 1},
        {"a&b", "Text after end of valid expression", 2},
        {"\\(", "Text after end of valid expression", 1},
        {"x\\", "Text after end of valid expression", 2},
        {"x^2", "\"{\" expected", 3},
        {"{ab", "\"}\" expected", 4},
        {"@DIV{1}", "\";\" expected", 7},
        {"@DIV{1;2;3}", "\"}\" expected", 9},
        {"@SUP{x;y}", "\"}\" expected", 7},
        {"@DIV{@FOO;1}", "\";\" expected", 6},
        // A keyword is read letter by letter: stopping inside a longer keyword is no keyword.
        {"@DIVS{1;2}", "Text after end of valid expression", 1},
        {"@DIV{@IN{x};2}", "\";\" expected", 6},
        {"@SUPSU{x;2;i}", "Text after end of valid expression", 1},
        {"@DIVx{1;2}", "\"{\" expected", 5},
        {"@Ix{y}", "\"{\" expected", 3},
        {"@RT{x;3;4}", "\"}\" expected", 8},
        {"@INTEGRAL{0}", "\";\" expected", 12},
        {"@CHECK{h;a}", "\"{\" expected", 10},
        {"@CHECK{h;{a}}", "\";\" expected", 13},
        {"@MAT{a}", "\"{\" expected", 6},
        {"@MAT{{a}", "\"}\" expected", 9},
        {"@INPUT{}", "text_ expected", 8},
        {"@INPUT{a+b}", "\"}\" expected", 9},
        {"@CNUM{}", "invalid EqNum2", 7},
        {"@CNUM{(12}", "rparen_ expected", 10},
        {"@CNUM{1-2}", "\"}\" expected", 8},
        {"@CURR{$5}", "invalid EqNum3", 7},
        {"@NEGP{}", "text_ expected", 7},
        {"NUM('a'", "rparen_ expected", 8},
        {"@SIZE{x;}", "text_ expected", 9},
        {"@DIV", "\"{\" expected", 5},
        {"@SUPSUB{a;b}", "\";\" expected", 12},
        {"@LDIVQ{a;b}", "\";\" expected", 11},
    };
    for (const ParseError& c : cases) {
        const QString input = QString::fromUtf8(c.input);
        EXPECT_EQ(ErrorOf(input), Framed(input, QString::fromUtf8(c.message), c.column)) << c.input;
    }
}

TEST(LinearSyntaxErrors, ColumnsCountFromTheStartOfTheirLine)
{
    // The column restarts after a line break: on the line "@DIV{x" the missing ';' is at column 7.
    // In "x\n\n  }" the brace is at column 3 of the third line.
    const QString input = QStringLiteral("@DIV{1;2}\r\n@DIV{x");
    EXPECT_EQ(ErrorOf(input), Framed(input, QStringLiteral("\";\" expected"), 7));
    const QString lf = QStringLiteral("x\n\n  }");
    EXPECT_EQ(ErrorOf(lf), Framed(lf, QStringLiteral("Text after end of valid expression"), 3));
}

TEST(LinearSyntaxErrors, ConversionErrorsAreRaisedWithoutTheFrame)
{
    // These errors come from converting an argument. Their messages carry no frame and no column.
    EXPECT_EQ(ErrorOf(QStringLiteral("@CNUM{abc}")), QStringLiteral("Argument of CNUM must be a number"));
    EXPECT_EQ(ErrorOf(QStringLiteral("@CNUM{1,2}")), QStringLiteral("Argument of CNUM must be a number"));
    EXPECT_EQ(ErrorOf(QStringLiteral("@SIZE{x;big}")), QStringLiteral("Invalid parameter for number of points in @SIZE."));
    EXPECT_EQ(ErrorOf(QStringLiteral("@SIZE{x;*2}")), QStringLiteral("Invalid parameter for number of points in @SIZE."));
    EXPECT_EQ(ErrorOf(QStringLiteral("@SIZE{x;99999999999}")), QStringLiteral("Invalid parameter for number of points in @SIZE."));
}

TEST(LinearSyntaxErrors, NodesBeforeTheErrorStayAndTheErrorRepeats)
{
    auto doc = NewDoc();
    const QString text = QStringLiteral("x+@DIV{1;2");
    EXPECT_THROW(doc->SetText(text), EKvEqParseError);
    // Nodes read before the error stay, including the fraction whose closing brace never came.
    EXPECT_EQ(Picture(doc.get()), QStringLiteral("{T:x O:2 Divide(0)[T:1|T:2]}"));
    // The same text throws again rather than being skipped as unchanged.
    EXPECT_THROW(doc->SetText(text), EKvEqParseError);
}

TEST(LinearSyntaxErrors, CharacterTwentySixEndsTheText)
{
    auto doc = NewDoc();
    // Reading stops at character 26, so the stray braces after it never cause an error.
    doc->SetText(QStringLiteral("ab") + QChar(26) + QStringLiteral("}}}"));
    EXPECT_EQ(doc->WriteText(), QStringLiteral("ab"));
}

// ---- bounds on outside texts ----

TEST(LinearSyntaxBounds, DeepNestingIsAClearError)
{
    const int depth = 100000;
    const QString braces = QString(depth, u'{') + u'x' + QString(depth, u'}');
    // The error points at the first opening brace past the limit, column kMaxNesting + 1.
    EXPECT_EQ(ErrorOf(braces), Framed(braces, QStringLiteral("Expression nested too deeply"), TKvEqParser::kMaxNesting + 1));

    QString sups;
    for (int i = 0; i < depth; ++i)
        sups += QStringLiteral("@SUP{");
    sups += QString(depth, u'}');
    // Each "@SUP{" is five characters. Column 5 × kMaxNesting + 1 is the at-sign of the first
    // keyword past the limit.
    EXPECT_EQ(ErrorOf(sups), Framed(sups, QStringLiteral("Expression nested too deeply"), 5 * TKvEqParser::kMaxNesting + 1));

    QString fractions;
    for (int i = 0; i < depth; ++i)
        fractions += QStringLiteral("@DIV{1;");
    // The fractions never close. Only the reason is checked, not the column.
    EXPECT_NE(ErrorOf(fractions).indexOf(QStringLiteral("Expression nested too deeply")), -1);

    // As deep as allowed still reads, measures and writes.
    FakeFonts fonts;
    // Exactly kMaxNesting nested roots still read, write back unchanged and measure.
    const int allowed = TKvEqParser::kMaxNesting;
    QString deep;
    for (int i = 0; i < allowed; ++i)
        deep += QStringLiteral("@RT{");
    deep += u'x' + QString(allowed, u'}');
    auto doc = NewDoc();
    doc->SetText(deep);
    EXPECT_EQ(doc->WriteText(), deep);
    EXPECT_GT(doc->GetWidth(), 0);
}

TEST(LinearSyntaxBounds, HugeTextsAreAClearError)
{
    const QString big(10 * 1024 * 1024, u'a');
    const QString message = ErrorOf(big);
    // The frame quotes only the beginning of a 10 MiB text. The column, 1000001, is the first
    // character past the length bound.
    EXPECT_TRUE(message.startsWith(QStringLiteral("Error in expression: aaaa"))) << message.left(80).toStdString();
    EXPECT_TRUE(message.endsWith(QStringLiteral("\r\nExpression too long near column 1000001"))) << message.right(80).toStdString();
    // The quote trimmed to kMaxQuotedText keeps the whole message under 200 characters.
    EXPECT_LT(message.size(), 200);

    // Within the length bound but too many nodes.
    QString many;
    // Every character is a node here, so the node after the first kMaxNodes is at column kMaxNodes
    // + 1.
    for (int i = 0; i < TKvEqParser::kMaxNodes; ++i)
        many += QStringLiteral("a+");
    EXPECT_EQ(ErrorOf(many), Framed(many, QStringLiteral("Expression too long"), TKvEqParser::kMaxNodes + 1));

    // kMaxNodes semicolons make kMaxNodes + 1 empty cells, which count against the bound even
    // without content.
    QString cells = QStringLiteral("@MAT{{");
    cells += QString(TKvEqParser::kMaxNodes, u';');
    cells += QStringLiteral("}}");
    EXPECT_NE(ErrorOf(cells).indexOf(QStringLiteral("Expression too long")), -1);
}

TEST(LinearSyntaxBounds, UnknownKeywordsEntitiesAndStrayBraces)
{
    EXPECT_NE(ErrorOf(QStringLiteral("@")).indexOf(QStringLiteral("Text after end")), -1);
    EXPECT_NE(ErrorOf(QStringLiteral("@DIV{@NOPE{1};2}")).indexOf(QStringLiteral("\";\" expected")), -1);
    EXPECT_NE(ErrorOf(QStringLiteral("}}}}")).indexOf(QStringLiteral("Text after end")), -1);
    EXPECT_NE(ErrorOf(QStringLiteral("{{{{")).indexOf(QStringLiteral("\"}\" expected")), -1);
    // An at-sign takes the longest keyword that the text after it begins with.
    EXPECT_EQ(ErrorOf(QStringLiteral("@SUMMARY{1}")), Framed(QStringLiteral("@SUMMARY{1}"), QStringLiteral("\"{\" expected"), 5));
    auto doc = NewDoc();
    // "DIVSM" is taken over "DIV" and "SUPSUB" over "SUP", as the longest keywords matching.
    doc->SetText(QStringLiteral("@DIVSM{1;2}@SUPSUB{a;b;c}"));
    EXPECT_EQ(Picture(doc.get()), QStringLiteral("{Divide(1)[T:1|T:2] SupSub[T:a|T:b|T:c]}"));
}

// ---- texts that the fuzzer found unstable: each must write a text that reads back to itself ----

struct Finding {
    // Two settings bytes and an input given as cp1252 bytes.
    std::uint8_t a, b; // the settings bytes of the fuzz target
    const char* input; // cp1252 bytes
};

// Each bit of a switches one document flag; bit 1 turns comma numbers off. In b, bits 0 and 1 pick
// the currency, bits 2 and 3 the group character, bit 4 sets Editable, and bit 5 installs a
// variable host. For example a = 0x30 turns on SIComma and the decimal comma, and b = 0x04 picks
// '.'.
void ApplyFuzzSettings(TKvEqDocument& d, std::uint8_t a, std::uint8_t b)
{
    d.Authoring = a & 1;
    d.AllowCommaNumbers = !(a & 2);
    d.AllowDollarNumbers = a & 4;
    d.AllowNegParens = a & 8;
    d.SIComma = a & 16;
    d.SICommaDecimal = a & 32;
    d.SetInterpretFunctions(a & 64);
    d.SetItalicizeVariables(a & 128);
    d.CurrencyType = TKvEqCurrency(b & 3);
    static const char16_t groupChars[] = {u' ', u'.', u'\'', u','};
    d.SICommaChar = QChar(groupChars[(b >> 2) & 3]);
    d.Editable = b & 16;
    if (b & 32)
        d.OnVarExists = [](TKvEqDocument*, const QString& buf, int start, int& count) {
            count = 0;
            // start − 1 is the index of the character after the tilde. Counting stops at the first
            // non-letter or at the end of the buffer.
            for (qsizetype i = start - 1; i >= 0 && i < buf.size() && buf[i].isLetter(); ++i)
                ++count;
            return count > 0;
        };
}

TEST(LinearSyntaxFuzzFindings, WrittenTextsReadBackToThemselves)
{
    const Finding findings[] = {
        {0x0c, 0x00, "$(1,234)+(5)"},                 // a lone currency sign is a number of no digits
        {0x30, 0x04, "1.234,\xdb"},                   // a decimal separator with no decimals
        {0x10, 0x00, "N3rir7TKvEqOpE\t\t06 305"}, // leading zero in the first group
        {0x00, 0x00, "0,123+06,305"},
        {0x00, 0x00, "12,345,678,901,234,567,890"},   // more digits than a double holds
        {0x0c, 0x00, "($5)+(0,123)"},
        {0x04, 0x03, "885\x80" "1,$$2$$05\x80" "1,$$2$$0888882888\\888"}, // an escaped digit beside a run
        {0x10, 0x00, "12\\ 345"},
        {0x35, 0x34, "$2)\xff\xbf,)5!\t1.245\t,\t2$2)\xff\xff\xff[\xff\xff\xff)$"}, // a currency sign inside a run
    };
    for (const Finding& f : findings) {
        // The bytes are decoded as cp1252 into the text that is read.
        const QString input = rir::cp1252::decode(QByteArrayView(f.input));
        SCOPED_TRACE(input.toStdString());
        TKvEqDocument doc;
        ApplyFuzzSettings(doc, f.a, f.b);
        doc.SetText(input);
        const QString first = doc.WriteText();
        TKvEqDocument again;
        ApplyFuzzSettings(again, f.a, f.b);
        // The input only has to read. Its written text must then read without error and write
        // itself again.
        ASSERT_NO_THROW(again.SetText(first)) << first.toStdString();
        EXPECT_EQ(again.WriteText(), first);
    }
}

} // namespace
