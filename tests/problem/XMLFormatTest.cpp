// The indented XML writer: line breaks and indentation by tag rules.
#include <gtest/gtest.h>

#include <QBuffer>

#include "platform/xmldom/XmlDocument.h"
#include "platform/xmldom/XmlParser.h"
#include "problem/XMLFormat.h"

using namespace rir;

namespace {
QString written(TXMLFormat& format, xml::XmlDocument& doc)
{
    return QString::fromUtf8(format.WriteDocumentToBytes(doc));
}

std::unique_ptr<xml::XmlDocument> parse(const char* text)
{
    return xml::XmlParser::parseBytes(QByteArray(text));
}
} // namespace

TEST(XMLFormat, ReviewDataLayout)
{
    auto format = TXMLFormat::CreateReviewDataFormat();
    auto doc = parse(R"(<kvxreviewdata version="1.0" state="paused"><socraticsteps><socstep navto="a"/></socraticsteps>)"
                     R"(<data name="f1"><response>x&lt;2</response><check/></data><data name="f2"/><data name="f3" v="1"><a/></data></kvxreviewdata>)");
    // Unruled children of "data" follow the line break directly; the ruled data elements are
    // indented one level; adjacent breaks are not doubled.
    EXPECT_EQ(written(*format, *doc),
              QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                             "<kvxreviewdata version=\"1.0\" state=\"paused\">\r\n"
                             "<socraticsteps><socstep navto=\"a\"/></socraticsteps>\r\n"
                             "  <data name=\"f1\">\r\n"
                             "<response>x&lt;2</response><check/>\r\n"
                             "  </data>\r\n"
                             "  <data name=\"f2\"/>\r\n"
                             "  <data name=\"f3\" v=\"1\">\r\n"
                             "<a/>\r\n"
                             "  </data>\r\n"
                             "</kvxreviewdata>"));
    // The bytes read back to the same tree.
    auto again = xml::XmlParser::parseBytes(format->WriteDocumentToBytes(*doc));
    const auto elements = again->documentElement()->childElements();
    ASSERT_EQ(elements.size(), 4u);
    EXPECT_EQ(elements[1]->firstChildElement(u"response")->textContent(), QStringLiteral("x<2"));
}

TEST(XMLFormat, RulesAndLevels)
{
    struct Row {
        const char* name;
        const char* document;
        std::vector<TXMLFormatRule> rules;
        int indent;
        const char* body; // after the declaration line
    };
    const Row rows[] = {
        {"no rules: one line", "<a x=\"1\"><b/><c>t</c></a>", {}, 2, "<a x=\"1\"><b/><c>t</c></a>"},
        {"an element without rule and children", "<r><e/></r>", {TXMLFormatRule("R", true, 0, 1, 1, 0)}, 2,
         "<r>\r\n<e/>\r\n</r>"},
        {"unruled parent puts ruled grandchild at level 0", "<r><u><d/></u></r>",
         {TXMLFormatRule("r", true, 0, 1, 1, 0), TXMLFormatRule("d", true, 1, 1, 1, 1)}, 2, "<r>\r\n<u>\r\n<d/>\r\n</u>\r\n</r>"},
        {"nested indentation", "<r><d><d/></d></r>",
         {TXMLFormatRule("r", true, 0, 1, 1, 0), TXMLFormatRule("D", true, 1, 1, 1, 1)}, 3,
         "<r>\r\n   <d>\r\n      <d/>\r\n   </d>\r\n</r>"},
        {"breaks are not indented without IndentContents", "<r><d/></r>",
         {TXMLFormatRule("r", false, 0, 1, 1, 0), TXMLFormatRule("d", false, 2, 0, 0, 2)}, 2, "<r>\r\n\r\n<d/>\r\n\r\n</r>"},
        {"comment and text reset the pending breaks", "<r><!--c-->a&amp;b<d/></r>",
         {TXMLFormatRule("r", true, 0, 1, 1, 0), TXMLFormatRule("d", true, 1, 1, 1, 1)}, 2,
         "<r>\r\n<!--c-->a&amp;b\r\n  <d/>\r\n</r>"},
        {"tab indent type still writes spaces", "<r><d/></r>",
         {TXMLFormatRule("r", true, 0, 1, 1, 0), TXMLFormatRule("d", true, 1, 1, 1, 1)}, 1, "<r>\r\n <d/>\r\n</r>"},
    };
    for (const Row& r : rows) {
        TXMLFormat format;
        format.Indent = r.indent;
        format.IndentType = xfTab;
        format.SetRules(r.rules);
        auto doc = parse(r.document);
        EXPECT_EQ(written(format, *doc), QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n") + QString::fromUtf8(r.body))
            << r.name;
    }
}

TEST(XMLFormat, DeclarationAndEncoding)
{
    TXMLFormat format;
    auto doc = parse("<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?><r a=\"&#233;\"/>");
    doc->setVersion(QStringLiteral("1.1"));
    const QByteArray bytes = format.WriteDocumentToBytes(*doc);
    EXPECT_EQ(bytes, QByteArray("<?xml version=\"1.1\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<r a=\"\xC3\xA9\"/>"));
    EXPECT_EQ(doc->encoding(), QStringLiteral("ISO-8859-1")); // put back after the write

    xml::XmlDocument bare(QStringLiteral("r"));
    bare.setEncoding(QStringLiteral("x"));
    EXPECT_EQ(format.WriteDocumentToBytes(bare), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<r/>"));
}

TEST(XMLFormat, RuleItems)
{
    TXMLFormatRule rule;
    EXPECT_EQ(rule.DisplayName(), QStringLiteral("TXMLFormatRule"));
    rule.SetTagName(QString());
    EXPECT_FALSE(rule.Changed());
    rule.SetTagName(QStringLiteral("data"));
    EXPECT_TRUE(rule.Changed());
    EXPECT_EQ(rule.DisplayName(), QStringLiteral("data"));

    TXMLFormatRule copy;
    copy.Assign(TXMLFormatRule(QStringLiteral("x"), true, 1, 2, 3, 4));
    EXPECT_EQ(copy.TagName(), QStringLiteral("x"));
    EXPECT_TRUE(copy.IndentContents);
    EXPECT_EQ(copy.LineBreakBeforeStart + copy.LineBreakAfterStart * 10 + copy.LineBreakBeforeEnd * 100
                  + copy.LineBreakAfterEnd * 1000,
              4321);

    // A rule found once is found again after the rules change position between writes.
    TXMLFormat format;
    format.AddRule(TXMLFormatRule(QStringLiteral("a"), false, 0, 1, 0, 0));
    auto doc = parse("<a/>");
    EXPECT_EQ(written(format, *doc), QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<a/>\r\n"));
    format.Rules().insert(format.Rules().begin(), TXMLFormatRule(QStringLiteral("A"), false, 2, 0, 0, 0));
    EXPECT_EQ(written(format, *doc), QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n\r\n<a/>"));
}

TEST(XMLFormat, DeepDocumentBuiltInCode)
{
    xml::XmlDocument doc(QStringLiteral("r"));
    xml::XmlNode* n = doc.documentElement();
    for (int i = 0; i < 20000; ++i)
        n = n->appendElement(QStringLiteral("d"));
    TXMLFormat format;
    format.AddRule(TXMLFormatRule(QStringLiteral("d"), true, 1, 0, 0, 0));
    const QByteArray bytes = format.WriteDocumentToBytes(doc);
    // Indentation stops growing at 255 characters.
    EXPECT_TRUE(bytes.endsWith("\r\n" + QByteArray(255, ' ') + "<d/>" + QByteArray("</d>").repeated(19999) + "</r>"));
    EXPECT_LT(bytes.size(), 20000 * 270);
}
