// The rich-text tree made straight from an element of a parsed document reads exactly as the
// element's XML text does: every step text of the examples, and texts chosen for their quirks.
// So does a tree whose document element is read shallow with its item tags made one by one.
#include "richtext/RichViewXML.h"
#include "richtext/XMLTreeDump.h"

#include "platform/xmldom/XmlDocument.h"
#include "platform/xmldom/XmlParser.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace rir;

namespace {

// The tree loading the element's XML text reads.
QString readFromText(const xml::XmlNode& element)
{
    TXMLTree tree(QStringLiteral("UTF-8"));
    tree.UnicodeTags << QStringLiteral("utext");
    tree.LoadFromBytes(element.toXml().toUtf8());
    return rttest::dumpTree(tree);
}

QString readFromElement(const xml::XmlNode& element)
{
    const std::unique_ptr<TXMLTree> tree = rttest::newRichTextTree();
    return tree->LoadFromElement(element) ? rttest::dumpTree(*tree) : QStringLiteral("(read from the text only)");
}

QString readShallowFromElement(const xml::XmlNode& element)
{
    const std::unique_ptr<TXMLTree> tree = rttest::readShallow(element);
    return tree ? rttest::dumpTree(*tree) : QStringLiteral("(read from the text only)");
}

void expectReadAsText(const xml::XmlNode& element, const std::string& what)
{
    const QString fromText = readFromText(element);
    EXPECT_EQ(readFromElement(element), fromText) << what;
    EXPECT_EQ(readShallowFromElement(element), fromText) << what;
}

void collectTexts(const xml::XmlNode& node, std::vector<const xml::XmlNode*>& texts)
{
    for (const auto& child : node.children()) {
        if (!child->isElement())
            continue;
        if (child->nameIs(u"rvxml"))
            texts.push_back(child.get());
        else
            collectTexts(*child, texts);
    }
}

} // namespace

TEST(TreeOfElement, EveryStepTextOfTheExamplesReadsAsItsXmlText)
{
    const QDir dir(QStringLiteral(RIR_SOURCE_DIR "/examples"));
    int texts = 0;
    for (const QString& name : dir.entryList({QStringLiteral("*.xml")}, QDir::Files)) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        const auto doc = xml::XmlParser::parseBytes(file.readAll());
        std::vector<const xml::XmlNode*> found;
        collectTexts(*doc, found);
        for (const xml::XmlNode* text : found)
            expectReadAsText(*text, name.toStdString());
        texts += int(found.size());
    }
    EXPECT_GT(texts, 20);
}

TEST(TreeOfElement, ParsedTextsWithQuirksReadAsTheirXmlText)
{
    const char* const documents[] = {
        // entities and character references in texts and attributes
        "<rvxml note=\"&lt;&amp;&quot;&apos;&#9;&#10;&#13;x&#150;\"><document>"
        "<text a='&amp;lt;'>&lt;b&gt; &amp;amp; &amp;#65; &#65;&#x20AC;&#150;&#13;&#10;&#x1F600;</text></document></rvxml>",
        // CDATA sections: adjacent ones, one holding "]]>", empty ones, text on either side
        "<rvxml><document><text>before<![CDATA[a<b>&amp;]]>after</text><text><![CDATA[x]]><![CDATA[y]]></text>"
        "<text><![CDATA[a]]]]><![CDATA[>b]]></text><text><![CDATA[]]>after</text><text>t<![CDATA[]]></text>"
        "<text><![CDATA[line\n\tnext]]></text></document></rvxml>",
        // Unicode elements in any case, tabs and line ends in character data
        "<rvxml><document><utext>\xE2\x82\xAC\tline\none &#x1F600;</utext><UText>&#65;&lt;</UText>"
        "<text>\xC3\xA9\t\n \xC2\x96</text></document></rvxml>",
        // whitespace between elements, mixed content, comments and instructions ending stretches
        "<rvxml>\n  <document>\n\t<text>a</text>tail<!-- c -->more<?pi data?>\n</document>\n</rvxml>",
        "<rvxml><document>x<!--c--></document><style><textstyles>  </textstyles></style></rvxml>",
        // names and attributes in any case, namespaces, empty values, empty and full elements
        "<RVXML xmlns:q=\"urn:q\"><Document q:StringTags=\"1\" empty=\"\"><Text TextStyle=\"Bold\"  br = '0'>x</Text>"
        "<empty/><full></full><q:x q:y=\"a=b /\"/></Document></RVXML>",
        // carriage returns of the source are line feeds to the parser; written ones stay
        "<rvxml><document><text>a\r\nb\rc&#13;&#10;d</text><text x=\"a\r\nb&#13;\">&#13;</text></document></rvxml>",
    };
    for (const char* text : documents) {
        const auto doc = xml::XmlParser::parseBytes(QByteArray(text));
        const xml::XmlNode& element = *doc->documentElement();
        expectReadAsText(element, text);
    }
}

TEST(TreeOfElement, BuiltElementsReadAsTheirXmlText)
{
    // Trees built in code may hold what no parse gives: adjacent text nodes, empty ones,
    // characters XML cannot carry.
    xml::XmlNode::Ptr root = xml::XmlNode::createElement(QStringLiteral("rvxml"));
    xml::XmlNode* document = root->appendElement(QStringLiteral("document"));
    xml::XmlNode* text = document->appendElement(QStringLiteral("text"));
    text->appendText(QStringLiteral("a"));
    text->appendText(QStringLiteral("\n"));
    text->appendText(QString());
    text->appendText(QStringLiteral("b\x01\t") + QChar(0xD800) + u'c' + QChar(0xFFFE) + QChar(0xD83D) + QChar(0xDE00));
    text->setAttribute(QStringLiteral("odd"), QStringLiteral("x\x02\ty\n") + QChar(0xDC00));
    document->appendElement(QStringLiteral("utext"))->appendText(QStringLiteral("\x03\t"));
    document->appendElement(QStringLiteral("onlyempty"))->appendText(QString());
    document->appendElement(QStringLiteral("leftout"))->appendText(QStringLiteral("\x04"));
    xml::XmlNode* cdata = document->appendElement(QStringLiteral("cdata"));
    cdata->appendCData(QStringLiteral("\x05]]>x]]>"));
    cdata->appendComment(QStringLiteral("--a-"));
    cdata->appendChild(xml::XmlNode::createProcessingInstruction(QStringLiteral("t"), QStringLiteral("?>")));
    EXPECT_EQ(readFromElement(*root), readFromText(*root));
    EXPECT_EQ(readShallowFromElement(*root), readFromText(*root));
}

TEST(TreeOfElement, WhatOnlyTheTextCanSayIsLeftToIt)
{
    // Nested deeper than the reader takes: the text is refused, and no tree is made.
    xml::XmlNode::Ptr deep = xml::XmlNode::createElement(QStringLiteral("rvxml"));
    xml::XmlNode* node = deep.get();
    for (int i = 0; i < TXMLTree::MaxDepth + 4; ++i)
        node = node->appendElement(QStringLiteral("a"));
    node->appendText(QStringLiteral("x"));
    EXPECT_FALSE(rttest::newRichTextTree()->LoadFromElement(*deep));
    // Too deep below a document read shallow: found before any item is taken.
    xml::XmlNode::Ptr deepItems = xml::XmlNode::createElement(QStringLiteral("rvxml"));
    node = deepItems->appendElement(QStringLiteral("document"));
    node->appendElement(QStringLiteral("text"))->appendText(QStringLiteral("first"));
    for (int i = 0; i < TXMLTree::MaxDepth; ++i)
        node = node->appendElement(QStringLiteral("a"));
    node->appendText(QStringLiteral("x"));
    const xml::XmlNode* shallow = nullptr;
    EXPECT_FALSE(rttest::newRichTextTree()->LoadFromElement(*deepItems, u"document", shallow));
    EXPECT_EQ(shallow, nullptr);
    TXMLTree tree(QStringLiteral("UTF-8"));
    EXPECT_THROW(tree.LoadFromBytes(deep->toXml().toUtf8()), EXMLTreeError);

    // An "xml" instruction inside sets the tree's encoding.
    xml::XmlNode::Ptr declared = xml::XmlNode::createElement(QStringLiteral("rvxml"));
    declared->appendChild(xml::XmlNode::createProcessingInstruction(QStringLiteral("XML"), QStringLiteral("encoding=\"x\"")));
    EXPECT_FALSE(rttest::newRichTextTree()->LoadFromElement(*declared));
    xml::XmlNode::Ptr declaredItem = xml::XmlNode::createElement(QStringLiteral("rvxml"));
    declaredItem->appendElement(QStringLiteral("document"))
        ->appendElement(QStringLiteral("text"))
        ->appendChild(xml::XmlNode::createProcessingInstruction(QStringLiteral("xml"), QString()));
    EXPECT_FALSE(rttest::newRichTextTree()->LoadFromElement(*declaredItem, u"document", shallow));
}
