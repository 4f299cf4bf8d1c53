#include "richtext/XMLTree.h"

#include <gtest/gtest.h>

#include <QBuffer>

using namespace rir;

namespace {

std::unique_ptr<TXMLTree> parse(const QString& text, QStringList unicodeTags = {})
{
    auto t = std::make_unique<TXMLTree>(QStringLiteral("UTF-8"));
    t->UnicodeTags = unicodeTags;
    t->Parse(text);
    return t;
}

QString firstText(const QString& xml)
{
    auto t = parse(xml);
    return t->Children.Count() ? t->Children.Get(0)->Text : QStringLiteral("<none>");
}

} // namespace

TEST(XMLTree, AttributesAndTheirQuirks)
{
    auto t = parse(QStringLiteral("<a x=\"1\" y=\"2\"/>"));
    ASSERT_EQ(t->Children.Count(), 1);
    const TXMLTag* a = t->Children.Get(0);
    EXPECT_EQ(a->Name, "a");
    EXPECT_EQ(a->Level, 0);
    ASSERT_EQ(a->Attrs.Count(), 2);
    EXPECT_EQ(a->Attrs.Get(0)->Name, "x");
    EXPECT_EQ(a->Attrs.Get(1)->Value, "2");
    EXPECT_EQ(a->Children.Count(), 0);
    EXPECT_EQ(a->Attrs.Find(u"Y")->Value, "2");
    EXPECT_EQ(a->Attrs.Find(u"z"), nullptr);

    // No blank after a closing quote: the next name loses its first letter.
    t = parse(QStringLiteral("<a x=\"1\"yy=\"2\"/>"));
    EXPECT_EQ(t->Children.Get(0)->Attrs.Get(1)->Name, "y");

    // Single quotes are not quotes; the scan ends at the first attribute without them.
    t = parse(QStringLiteral("<a x=\"1\" y='2' z=\"3\"/>"));
    ASSERT_EQ(t->Children.Get(0)->Attrs.Count(), 2);
    EXPECT_EQ(t->Children.Get(0)->Attrs.Get(1)->Name, "y");
    EXPECT_EQ(t->Children.Get(0)->Attrs.Get(1)->Value, "3");
    t = parse(QStringLiteral("<a x=\"1\" y/>"));
    EXPECT_EQ(t->Children.Get(0)->Attrs.Count(), 1);
}

TEST(XMLTree, TextDecoding)
{
    struct Row { const char16_t* xml; const char16_t* text; };
    const Row rows[] = {
        {u"<p>a&#65;b</p>", u"aAb"},
        {u"<p>&amp;#65;</p>", u"&#65;"},          // an escaped ampersand is not a reference
        {u"<p>&amp;lt;</p>", u"&lt;"},
        {u"<p>&lt;&gt;&apos;&quot;</p>", u"<>'&quot;"},  // &quot; stays in element text
        {u"<p>one\r\ntwo\nthree\tfour</p>", u"one two three four"},
        {u"<p>&#945;&#8364;&#x3B1;</p>", u"\u03B1\u20AC\u03B1"},  // full code points, hex too
        {u"<p>&#128;</p>", u"\u20AC"},           // byte-valued references keep their code page
        {u"<p>&#65</p>", u"&#65"},
        {u"<p>&nbsp;</p>", u"&nbsp;"},
        {u"<p>&#128512;</p>", u"\U0001F600"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(firstText(QString::fromUtf16(r.xml)), QString::fromUtf16(r.text))
            << QString::fromUtf16(r.xml).toStdString();
    }
    // A reference that is not a number gives code 0.
    EXPECT_EQ(firstText(QStringLiteral("<p>&#zz;x</p>")), QString(QChar(0)) + u'x');
    // &quot; becomes a quote in attribute values.
    auto t = parse(QStringLiteral("<a v=\"say &quot;hi&quot; &amp;quot;\"/>"));
    EXPECT_EQ(t->Children.Get(0)->Attrs.Get(0)->Value, "say \"hi\" &quot;");
}

TEST(XMLTree, UnicodeElements)
{
    auto t = parse(QStringLiteral("<r><utext>a&#945;&#55357;&#56832;&amp;#65;&lt;</utext><u2>x&#65</u2></r>"),
                   {QStringLiteral("UTEXT"), QStringLiteral("u2")});
    const TXMLTag* u = t->Children.Get(0)->Children.Get(0);
    EXPECT_TRUE(u->Text.isEmpty());
    EXPECT_EQ(u->WideText, QString::fromUtf16(u"a\u03B1\U0001F600&#65;<"));
    // "&#" without a later ";" ends the text.
    EXPECT_EQ(t->Children.Get(0)->Children.Get(1)->WideText, "x");
}

TEST(XMLTree, StructureRules)
{
    // Only the last text segment of an element is kept.
    auto t = parse(QStringLiteral("<p>one<b/>two</p>"));
    const TXMLTag* p = t->Children.Get(0);
    EXPECT_EQ(p->Text, "two");
    ASSERT_EQ(p->Children.Count(), 1);
    EXPECT_EQ(p->Children.Get(0)->Name, "b");
    EXPECT_EQ(p->Children.Get(0)->Level, 1);
    EXPECT_EQ(p->Children.Get(0)->Parent, p);

    // Closing tags are not matched; comments skipped; CDATA taken raw; declaration read.
    t = parse(QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1252\"?><!-- c <x> --><a><b></zz>"
                             "<c><![cdata[<raw>&amp;]]></c></a>"));
    EXPECT_EQ(t->Encoding, "windows-1252");
    const TXMLTag* a = t->Children.Get(0);
    ASSERT_EQ(a->Children.Count(), 2);
    EXPECT_EQ(a->Children.Get(1)->Text, "<raw>&amp;");
    EXPECT_TRUE(a->Children.Get(1)->IsCData);

    // A closing tag at top level ends the parse; unterminated markup ends it quietly.
    t = parse(QStringLiteral("<a/></b><c/>"));
    EXPECT_EQ(t->Children.Count(), 1);
    for (const char* bad : {"<a><b", "<a><!-- x", "<a><?pi", "<a><![CDATA[x", "<>", "< >", "<a>&#", "<<<>>>", "</"}) {
        auto bt = parse(QString::fromLatin1(bad));
        EXPECT_LE(bt->Children.Count(), 3) << bad;
    }
    // Parse empties earlier content.
    t->Parse(QStringLiteral("<z/>"));
    ASSERT_EQ(t->Children.Count(), 1);
    EXPECT_EQ(t->Children.Get(0)->Name, "z");
    EXPECT_EQ(t->Children.Find(u"Z"), t->Children.Get(0));
}

TEST(XMLTree, Writer)
{
    TXMLTree tree(QStringLiteral("UTF-8"));
    TXMLTag* root = tree.Children.Add(QStringLiteral("root"), &tree, &tree);
    root->Text = QStringLiteral("t");
    TXMLTag* c = root->Children.Add(QStringLiteral("c"), root, &tree);
    c->Attrs.Add(QStringLiteral("hint"), QStringLiteral("a>b & \"c\" <d>\t\u03B1"));
    TXMLTag* d = root->Children.Add(QStringLiteral("d"), root, &tree);
    d->Text = QStringLiteral("x<y & z \u00E9\u03B1");
    TXMLTag* u = root->Children.Add(QStringLiteral("utext"), root, &tree);
    u->Text = QString::fromUtf16(u"&#65; <\u00E9\U0001F600");
    u->IsUnicode = true;
    tree.Children.Add(QStringLiteral("second"), &tree, &tree);

    QStringList lines;
    tree.SaveToStrings(lines, true);
    const QStringList expected = {
        "<root>t",
        "\t<c hint=\"a&gt;b &amp; &quot;c&quot; &lt;d&gt;&#9;&#945;\" />",
        "\t<d>x&lt;y &amp; z &#233;&#945;</d>",
        "\t<utext>&amp;#65; &lt;&#233;&#55357;&#56832;</utext>",
        "</root>",
    };
    EXPECT_EQ(lines, expected);
    tree.SaveToStrings(lines, false);
    EXPECT_EQ(lines.at(1), "<c hint=\"a&gt;b &amp; &quot;c&quot; &lt;d&gt;&#9;&#945;\" />");

    const QByteArray bytes = tree.SaveToBytes(false);
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<root>t\r\n<c "));
    EXPECT_TRUE(bytes.endsWith("</root>\r\n"));
    EXPECT_FALSE(bytes.contains("second"));

    // What was written reads back unchanged.
    TXMLTree back(QStringLiteral("UTF-8"));
    back.UnicodeTags << QStringLiteral("utext");
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    back.LoadFromStream(buf);
    const TXMLTag* r = back.Children.Get(0);
    EXPECT_EQ(r->Children.Get(0)->Attrs.Get(0)->Value, c->Attrs.Get(0)->Value);
    EXPECT_EQ(r->Children.Get(1)->Text, d->Text);
    EXPECT_EQ(r->Children.Get(2)->WideText, u->Text);
}

TEST(XMLTree, ByteDecoding)
{
    // Latin code pages by declaration, and bytes that are not UTF-8.
    EXPECT_EQ(xmltext::bytesToText(QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xe9\x80</a>")),
              QString::fromUtf16(u"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\u00E9\u20AC</a>"));
    EXPECT_EQ(xmltext::bytesToText(QByteArray("<a>\xc3\xa9</a>")), QString::fromUtf16(u"<a>\u00E9</a>"));
    EXPECT_EQ(xmltext::bytesToText(QByteArray("\xef\xbb\xbf<a>\xe9</a>")), QString::fromUtf16(u"<a>\u00E9</a>"));
}

TEST(XMLTree, CloneAndLimits)
{
    auto t = parse(QStringLiteral("<meta a=\"1\"><x>y</x></meta>"));
    TXMLTree other(QStringLiteral("UTF-8"));
    TXMLTag* root = other.Children.Add(QStringLiteral("rvxml"), &other, &other);
    TXMLTag* copy = root->Children.Append(t->Children.Get(0)->Clone(root, &other));
    EXPECT_EQ(copy->Level, 1);
    EXPECT_EQ(copy->Children.Get(0)->Level, 2);
    EXPECT_EQ(copy->Children.Get(0)->Text, "y");

    // A 100,000-deep nesting is a clear error, not a stack overflow.
    QString deep;
    for (int i = 0; i < 100000; ++i)
        deep += QStringLiteral("<a>");
    TXMLTree d(QStringLiteral("UTF-8"));
    EXPECT_THROW(d.Parse(deep), EXMLTreeError);
    // Many siblings are fine up to the element limit.
    QString flat = QStringLiteral("<r>");
    for (int i = 0; i < 100000; ++i)
        flat += QStringLiteral("<t/>");
    d.Parse(flat);
    EXPECT_EQ(d.Children.Get(0)->Children.Count(), 100000);

    EXPECT_EQ(PosFrom(u"b", u"abcb", 3), 4);
    EXPECT_EQ(PosFrom(u"", u"abc", 1), 0);
    EXPECT_EQ(ReplaceAll(QStringLiteral("aaa"), QStringLiteral("a"), QStringLiteral("aa")), "aaaaaa");
}
