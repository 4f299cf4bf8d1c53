/*
 * Tests TKvEqDocument on its own: the default display settings and function list, the factory that
 * turns a typed character into a node, how SetText reads text and when it skips a read, how parse
 * errors are reported, control creation, number formatting, cloning, and which settings drop the
 * measured layout. ScopedReader swaps the document's text reader for a counting one, so the tests
 * can see whether SetText really read the text. The reader is removed again when the test ends.
 */
#include "EqTestSupport.h"

#include "platform/AsciiCase.h"

#include <QWidget>
#include <gtest/gtest.h>

using namespace eqtest;

namespace {

// A reader for these tests: one node per character through the document's typing factory; a
// "!" is a syntax error at its column (the first character is column 2).
class ScopedReader {
public:
    ScopedReader()
    {
        // The reader is set through a static call, so it serves every document. The lambda
        // captures this, so it must not outlive the ScopedReader, and the destructor takes it
        // away.
        TKvEqDocument::SetTextReader([this](TKvEqDocument& doc, const QString& text) {
            // Counts every read, including reads that end in an error, so a test can tell a
            // skipped SetText from a repeated one.
            ++reads;
            for (qsizetype i = 0; i < text.size(); ++i) {
                // HandleParseError throws, so the rest of the text is not read. For "ab!c" only
                // "a" and "b" are added, which is the count of 2 that AFailedTextFailsAgain
                // expects.
                if (text[i] == u'!')
                    doc.HandleParseError(QStringLiteral("invalid EqNode"), int(i) + 2);
                // Characters the factory rejects, such as a tab or 0x00E9, give a null node and
                // are skipped without an error.
                if (TKvEqNodePtr n = doc.CreateNodeForChar(text[i]))
                    doc.Add(std::move(n));
            }
        });
    }
    // An empty reader makes SetText fall back to the built-in linear syntax, as
    // SetTextWithoutAnInstalledReaderReadsLinearText shows.
    ~ScopedReader() { TKvEqDocument::SetTextReader({}); }
    int reads = 0;
};

} // namespace

TEST(KvEqDocument, Defaults)
{
    TKvEqDocument doc;
    EXPECT_EQ(doc.FunctionList().size(), 30);
    // The list must stay ordered by ascii::compare; the sort and the duplicate check both use it.
    EXPECT_TRUE(std::is_sorted(doc.FunctionList().begin(), doc.FunctionList().end(),
        [](const QString& a, const QString& b) { return ascii::compare(a, b) < 0; }));
    EXPECT_TRUE(doc.FunctionList().contains("arccsch"));
    EXPECT_EQ(doc.NumberCOlor, QColor(0, 0, 255));
    EXPECT_EQ(doc.VarCOlor, QColor(255, 0, 255));
    EXPECT_EQ(doc.UnMatchedParenColor, QColor(255, 0, 0));
    EXPECT_EQ(doc.EmptyBoxPen(), Pen(QColor(0, 0, 0), 1));
    EXPECT_EQ(doc.EmptyBoxBrush(), Brush(QColor(255, 255, 255)));
    EXPECT_TRUE(doc.AllowCommaNumbers);
    EXPECT_FALSE(doc.AllowDollarNumbers || doc.AllowNegParens || doc.Editable || doc.Authoring);
    EXPECT_FALSE(doc.InterpretFunctions() || doc.UseSymbolFont() || doc.ItalicizeVariables() || doc.ColorCoding());
    EXPECT_EQ(doc.CurrencyType, ecDollar);
    EXPECT_EQ(doc.SICommaChar, QChar(u' '));
    EXPECT_EQ(doc.GetDocument(), &doc);
    EXPECT_EQ(doc.Text(), "");
    // "SIN" counts as the same name as "sin" and is dropped, and the rest is sorted, so three
    // names become {"cos", "sin"}.
    doc.SetFunctionList({"sin", "SIN", "cos"});
    EXPECT_EQ(doc.FunctionList(), (QStringList{"cos", "sin"}));
}

TEST(KvEqDocument, CommaChar)
{
    TKvEqDocument doc;
    // The space separator applies only while SIComma and AllowCommaNumbers are both on; turning
    // either off gives ',' again.
    EXPECT_EQ(doc.GetCommaChar(), QChar(u','));
    doc.SIComma = true;
    EXPECT_EQ(doc.GetCommaChar(), QChar(u' '));
    doc.AllowCommaNumbers = false;
    EXPECT_EQ(doc.GetCommaChar(), QChar(u','));
}

TEST(KvEqDocument, NodesForTypedCharacters)
{
    struct Case {
        char16_t ch;
        const char* node; // debug name prefix, or "" for none
    };
    const Case plain[] = {
        {u'+', "TKvEqOp"}, {u'<', "TKvEqOp"}, {u'^', "TKvEqOp"}, {u'(', "TKvEqParen"}, {u'}', "TKvEqParen"},
        {u' ', "TKvEqChar"}, {u'x', "TKvEqText"}, {u'7', "TKvEqText"}, {u'$', "TKvEqText"}, {u'~', "TKvEqText"},
        {0x20AC, "TKvEqText"}, {0x00A3, "TKvEqText"}, {0x00A5, "TKvEqText"}, {u'!', "TKvEqChar"}, {u'|', "TKvEqChar"},
        {u'\t', ""}, {0x00E9, ""}, {0x007F, ""},
    };
    TKvEqDocument doc;
    for (const Case& c : plain) {
        TKvEqNodePtr n = doc.CreateNodeForChar(QChar(c.ch));
        // An empty node prefix marks a character the factory must reject with nullptr; the message
        // names the character code when a check fails.
        if (!*c.node) {
            EXPECT_EQ(n, nullptr) << int(c.ch);
        } else {
            EXPECT_TRUE(n && n->GetDebugName().startsWith(QLatin1String(c.node))) << int(c.ch);
        }
    }
    TKvEqNodePtr lt = doc.CreateNodeForChar(u'<');
    EXPECT_EQ(static_cast<TKvEqOp*>(lt.get())->Code, 8);
    // With AllowNegParens, '(' becomes text instead of a paren, so it can start a negative number
    // such as "(5)".
    doc.AllowNegParens = true;
    TKvEqNodePtr paren = doc.CreateNodeForChar(u'(');
    EXPECT_TRUE(paren->GetDebugName().startsWith("TKvEqText"));
    // With SIComma, a space is a digit-group separator, so it becomes text inside the number and
    // is no longer a plain char node.
    doc.SIComma = true;
    TKvEqNodePtr space = doc.CreateNodeForChar(u' ');
    EXPECT_TRUE(space->GetDebugName().startsWith("TKvEqText"));
}

TEST(KvEqDocument, NegativeParenthesesFormOneNumber)
{
    FakeFonts fonts;
    auto doc = Doc({});
    doc->AllowNegParens = true;
    for (QChar c : QStringLiteral("(5)"))
        doc->Add(doc->CreateNodeForChar(c));
    // The three nodes are merged into one integer text node only when the document is measured;
    // before GetMetrics the count is still 3.
    doc->GetMetrics();
    ASSERT_EQ(doc->GetCount(), 1);
    EXPECT_EQ(doc->GetChild(0)->GetDebugName(), "TKvEqText: (5)(integer)");
}

TEST(KvEqDocument, SetTextReadsAndSkipsOnlyAnUntouchedTree)
{
    FakeFonts fonts;
    ScopedReader reader;
    TKvEqDocument doc;
    doc.SetText(QStringLiteral("a+b"));
    EXPECT_EQ(reader.reads, 1);
    EXPECT_EQ(doc.Text(), "a+b");
    EXPECT_EQ(doc.GetCount(), 3);
    doc.GetWidth(); // measuring and normalising is not a change
    doc.SetText(QStringLiteral("a+b"));
    EXPECT_EQ(reader.reads, 1);

    // After the tree was edited, the same text is read again.
    doc.ExtractAt(1);
    doc.SetText(QStringLiteral("a+b"));
    EXPECT_EQ(reader.reads, 2);
    EXPECT_EQ(doc.WriteText(), "a+b");

    // Also when the edit lies deep in a tree that was never measured.
    doc.SetText(QStringLiteral("ab"));
    // The edit is made inside a child, with no GetWidth in between. The document must still see it
    // as a change even though nothing was measured: reads goes from 3 to 4.
    static_cast<TKvEqText*>(doc.GetChild(1))->SetText(QStringLiteral("c"));
    doc.SetText(QStringLiteral("ab"));
    EXPECT_EQ(doc.WriteText(), "ab");
    EXPECT_EQ(reader.reads, 4);

    // And after Clear or a new font.
    doc.Clear();
    EXPECT_EQ(doc.GetCount(), 0);
    doc.SetText(QStringLiteral("a+b"));
    EXPECT_EQ(reader.reads, 5);
    Font f = DefaultEqFont();
    f.setSize(12);
    // A font change also forces the next SetText to read again, even though the text is the same.
    doc.SetFont(f);
    doc.SetText(QStringLiteral("a+b"));
    EXPECT_EQ(reader.reads, 6);
}

TEST(KvEqDocument, AFailedTextFailsAgain)
{
    ScopedReader reader;
    TKvEqDocument doc;
    const QString bad = QStringLiteral("ab!c");
    // Both attempts must throw. A failed text is not remembered as read, so reads ends at 2, not
    // 1.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            doc.SetText(bad);
            FAIL() << "no error";
        } catch (const EKvEqParseError& e) {
            EXPECT_EQ(e.message(), "Error in expression: ab!c\r\ninvalid EqNode near column 3");
        }
        // The nodes read before the error stay.
        EXPECT_EQ(doc.GetCount(), 2);
        // Text() keeps the failed string even though only part of the tree was built.
        EXPECT_EQ(doc.Text(), bad);
    }
    EXPECT_EQ(reader.reads, 2);
}

TEST(KvEqDocument, SetTextWithoutAnInstalledReaderReadsLinearText)
{
    TKvEqDocument doc;
    doc.SetText(QStringLiteral("x+1"));
    EXPECT_GT(doc.GetCount(), 0);
    // The built-in reader rejects the unclosed brace by throwing the general Exception type.
    EXPECT_THROW(doc.SetText(QStringLiteral("@FRAC{1")), Exception);
}

TEST(KvEqDocument, CreateControlNeedsAContainer)
{
    TKvEqDocument doc;
    // With no OnCreateControl handler the call returns nullptr instead of throwing.
    EXPECT_EQ(doc.CreateControl(QStringLiteral("a")), nullptr);
    QString asked;
    QWidget made;
    doc.OnCreateControl = [&](TKvEqDocument*, const QString& name) {
        asked = name;
        return &made;
    };
    // Once a handler is set, a missing Container is an error. The handler is only reached, and
    // given the name, after a Container is set.
    try {
        doc.CreateControl(QStringLiteral("a"));
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), "EqDocument needs a container to create a control.");
    }
    QWidget container;
    doc.Container = &container;
    EXPECT_EQ(doc.CreateControl(QStringLiteral("ans1")), &made);
    EXPECT_EQ(asked, "ans1");
}

TEST(KvEqDocument, FormatNumberUsesTheDocumentSeparators)
{
    TKvEqDocument doc;
    struct Case {
        const char* pattern;
        double value;
        bool si, decimalComma;
        const char* text;
        TKvEqCurrency currency = ecDollar;
    };
    const Case cases[] = {
        {"#,###", 1234, false, false, "1,234"},
        {"#,###", 5, false, false, "   5"},
        {"#,###.##", 1234.5, false, false, "1,234.50"},
        {"#,###.#", 1234567.25, true, false, "1 234 567.3"},
        {"#,###.##", 1234.5, true, true, "1 234,50"},
        {"#,###", -1234, false, false, "-1,234"},
        {"$#,###.##", -1234.5, false, false, "-$1,234.50"},
        {"($#,###.##)", -1234.5, false, false, "$(1,234.50)"},
        {"#.##", -0.001, false, false, "0.00"},
        // The document writes numbers exactly as the problem's own formatter does.
        {"-.###", 10, false, false, "10.000"},
        {"#.##", 2.675, false, false, "2.68"},
        {"($#.##)", -5, false, false, "$(5.00)"},
        {"##.##E##", 12345, false, false, "12.35E3"},
        {"$#,###.##", 1234.5, false, false, "\xC2\xA3" "1,234.50", ecPound},
        {"$#.##", -5, false, false, "-\xE2\x82\xAC" "5.00", ecEuro},
    };
    for (const Case& c : cases) {
        // One document serves every case, so all three settings are set again for each row.
        doc.CurrencyType = c.currency;
        doc.SIComma = c.si;
        doc.SICommaDecimal = c.decimalComma;
        EXPECT_EQ(doc.FormatNumber(QString::fromLatin1(c.pattern), c.value), QString::fromUtf8(c.text))
            << c.pattern << " " << c.value;
    }
}

TEST(KvEqDocument, CloneCopiesOnlyTheDisplaySettings)
{
    auto doc = Doc({T("x"), Op('+'), Frac(R("1"), R("2"))});
    doc->Editable = true;
    doc->SetEmptyBoxPen(Pen(Qt::red));
    doc->SetEmptyBoxBrush(Brush(Qt::green));
    doc->SetFunctionList({"f"});
    doc->SetItalicizeVariables(true);
    Font f = DefaultEqFont();
    f.setSize(31);
    doc->SetFont(f);
    doc->SetUseSymbolFont(true);
    doc->SetInterpretFunctions(true);
    doc->AllowNegParens = true;
    doc->SIComma = true;
    doc->NumberCOlor = Qt::green;
    doc->OnVarExists = [](TKvEqDocument*, const QString&, int, int&) { return true; };
    // Clone returns the node base type, so the result is cast back before its document fields are
    // read.
    std::unique_ptr<TKvEqDocument> copy(static_cast<TKvEqDocument*>(doc->Clone().release()));
    EXPECT_TRUE(copy->Editable);
    EXPECT_EQ(copy->EmptyBoxPen(), Pen(Qt::red));
    EXPECT_EQ(copy->EmptyBoxBrush(), Brush(Qt::green));
    EXPECT_EQ(copy->FunctionList(), QStringList{"f"});
    EXPECT_TRUE(copy->ItalicizeVariables());
    EXPECT_EQ(copy->GetFont().size(), 31);
    // Symbol font, function interpreting, negative parens, SI commas, number colour and
    // OnVarExists are not copied; the copy keeps its defaults for these.
    EXPECT_FALSE(copy->UseSymbolFont());
    EXPECT_FALSE(copy->InterpretFunctions());
    EXPECT_FALSE(copy->AllowNegParens);
    EXPECT_FALSE(copy->SIComma);
    EXPECT_EQ(copy->NumberCOlor, QColor(0, 0, 255));
    EXPECT_FALSE(bool(copy->OnVarExists));
    EXPECT_EQ(copy->Text(), "");
    // The nodes are copied even though Text() stays empty.
    EXPECT_EQ(copy->WriteText(), "x+@DIV{1;2}");
    // Its nodes were not read from its empty text: setting that text empties it.
    copy->SetText(QString());
    EXPECT_EQ(copy->GetCount(), 0);
}

TEST(KvEqDocument, DrawingSettingsInvalidateTheTree)
{
    FakeFonts fonts;
    auto doc = Doc({T("x")});
    const int plain = doc->GetWidth();
    // Each drawing setter drops the metrics. With FakeFonts the widths come out the same, but
    // italic variables do change the child's font.
    doc->SetUseSymbolFont(true); // no effect on a letter, but the tree is measured again
    EXPECT_FALSE(doc->HasMetrics());
    doc->SetInterpretFunctions(true);
    doc->SetItalicizeVariables(true);
    EXPECT_EQ(doc->GetWidth(), plain);
    EXPECT_TRUE(doc->GetChild(0)->GetFont().italic());
}
