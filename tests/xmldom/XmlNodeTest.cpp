// Building, editing and writing XML trees.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/xmldom/XmlParser.h"

using namespace rir::xml;

namespace {

// The shape of a tree as text, values included, for comparing two trees.
QString dump(const XmlNode& n)
{
    // Builds a bracketed, kind-first string from the node's name, value, attributes in their
    // stored order and every child, recursing once per level. Two trees give equal strings only
    // when shape, order and every value match, so attribute order and text splits all count.
    QString out = QString::number(int(n.kind())) + u'[' + n.name() + u'|' + n.value() + u'|';
    for (const XmlAttribute& a : n.attributes())
        out += a.name + u'=' + a.value + u';';
    for (const auto& c : n.children())
        out += dump(*c);
    return out + u']';
}

} // namespace

TEST(XmlNode, CreatesAndWritesADocument)
{
    // The constructor's name becomes the document element, which is why documentElement() on the
    // next line already returns a node.
    XmlDocument doc(QStringLiteral("kvxreviewdata"));
    XmlNode* root = doc.documentElement();
    root->setAttribute(QStringLiteral("version"), QStringLiteral("2"));
    XmlNode* data = root->appendElement(QStringLiteral("data"));
    data->setAttribute(QStringLiteral("name"), QStringLiteral("a&b"));
    data->setAttribute(QStringLiteral("z"), QStringLiteral("1"));
    data->setAttribute(QStringLiteral("a"), QStringLiteral("2"));
    // Setting "name" a second time replaces its value where it stands. So the order stays name, z,
    // a: insertion order, not sorted, as the next two checks show.
    data->setAttribute(QStringLiteral("name"), QStringLiteral("x<y"));
    data->appendText(QStringLiteral("1 < 2 & 3 > 2"));
    root->appendElement(QStringLiteral("empty"));

    EXPECT_EQ(data->attributes()[0].name, "name"); // replaced in place, order kept
    EXPECT_EQ(data->attributes()[2].name, "a");
    // In text, "<", "&" and ">" are written as entities, while the attribute only needed "<"
    // escaped. The childless element "empty" is written in its short form.
    EXPECT_EQ(root->toXml(), "<kvxreviewdata version=\"2\"><data name=\"x&lt;y\" z=\"1\" a=\"2\">"
                             "1 &lt; 2 &amp; 3 &gt; 2</data><empty/></kvxreviewdata>");
    // toBytes() is the declaration, a line feed, the root's XML in UTF-8, then a closing line
    // feed. The declaration carries no standalone part until one is set.
    EXPECT_EQ(doc.toBytes(), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") + root->toXml().toUtf8() + "\n");

    doc.setStandalone(QStringLiteral("yes"));
    EXPECT_EQ(doc.declaration(), "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>");

    // removeAttribute reports whether it removed anything, so the second call on the same name
    // gives false.
    EXPECT_TRUE(data->removeAttribute(u"z"));
    EXPECT_FALSE(data->removeAttribute(u"z"));
    EXPECT_FALSE(data->hasAttribute(u"z"));
    // attributeToXml writes one attribute as name="value", with the same escaping the element
    // uses.
    EXPECT_EQ(attributeToXml(data->attributes()[0]), "name=\"x&lt;y\"");
}

TEST(XmlNode, RoundTripKeepsEveryValue)
{
    const std::vector<QString> texts{
        QStringLiteral("plain"),
        QStringLiteral("a & b < c > d \" e ' f"),
        QStringLiteral("line\nbreak\r\nand\rcarriage\treturn"),
        QStringLiteral("  leading and trailing  "),
        QString::fromUtf16(u"\u00E9\u03B1\u20AC\U0001D11E"),
        QStringLiteral("]]> inside"),
        QStringLiteral("-- dashes -"),
        QStringLiteral("&amp; already escaped"),
    };
    // Each string goes through an attribute, a text node and, where possible, a CDATA section, and
    // is then read back. Around them sit a processing instruction inside the root and a comment
    // after it.
    for (const QString& t : texts) {
        XmlDocument doc(QStringLiteral("r"));
        XmlNode* r = doc.documentElement();
        r->setAttribute(QStringLiteral("a"), t);
        r->appendElement(QStringLiteral("t"))->appendText(t);
        if (!t.contains(u'\r')) // a reader turns the line ends inside a CDATA section into line feeds
            r->appendCData(t);
        r->appendChild(XmlNode::createProcessingInstruction(QStringLiteral("pi"), QStringLiteral("data")));
        doc.appendComment(QStringLiteral("top"));

        // The written bytes are parsed back into a new document, which the returned pointer owns.
        auto back = XmlParser::parseBytes(doc.toBytes());
        XmlNode* br = back->documentElement();
        ASSERT_TRUE(br) << t.toStdString();
        EXPECT_EQ(br->getAttribute(u"a"), t) << t.toStdString();
        EXPECT_EQ(br->firstChildElement(u"t")->textContent(), t) << t.toStdString();
        if (!t.contains(QStringLiteral("]]>"))) // split over two sections, same text
            EXPECT_EQ(dump(*br), dump(*r)) << t.toStdString();
        else
            EXPECT_EQ(br->textContent(), r->textContent());
        // The document's children are the root element at 0 and the comment appended after it at
        // 1.
        EXPECT_EQ(back->child(1)->kind(), NodeKind::Comment);
        // Written a second time, the document comes out the same.
        EXPECT_EQ(back->toBytes(), XmlParser::parseBytes(back->toBytes())->toBytes());
    }
}

TEST(XmlNode, CommentMarkupStaysWellFormed)
{
    XmlDocument doc(QStringLiteral("r"));
    // "--" inside a comment and a trailing "-" cannot be written as they stand. Only the document
    // reading back with the node still a comment is checked, not the comment's text.
    doc.documentElement()->appendComment(QStringLiteral("a--b-"));
    auto back = XmlParser::parseBytes(doc.toBytes());
    EXPECT_TRUE(back->documentElement()->firstChild()->isComment());
}

TEST(XmlNode, CharactersXmlCannotCarryAreLeftOut)
{
    XmlDocument doc(QStringLiteral("r"));
    // 0x01, a lone high surrogate and U+FFFF cannot appear in an XML document. The writer drops
    // them from both the attribute and the text, so "ab" is all that reads back.
    QString bad = QStringLiteral("a");
    bad += QChar(0x01);
    bad += QChar(0xD800); // unpaired surrogate
    bad += QStringLiteral("b");
    bad += QChar(0xFFFF);
    doc.documentElement()->setAttribute(QStringLiteral("v"), bad);
    doc.documentElement()->appendText(bad);
    auto back = XmlParser::parseBytes(doc.toBytes());
    EXPECT_EQ(back->documentElement()->getAttribute(u"v"), "ab");
    EXPECT_EQ(back->documentElement()->textContent(), "ab");
}

TEST(XmlNode, RefusesNamesThatAreNotXmlNames)
{
    // Each of these names breaks XML's name rules: empty, a leading digit or "-", or a space, "<"
    // or quote inside. Both element creation and attribute setting must throw EXmlError.
    for (const QString& name : {QString(), QStringLiteral("1a"), QStringLiteral("a b"), QStringLiteral("a<b"),
                                QStringLiteral("-x"), QStringLiteral("a\"")}) {
        EXPECT_THROW(XmlNode::createElement(name), EXmlError) << name.toStdString();
        auto e = XmlNode::createElement(QStringLiteral("ok"));
        EXPECT_THROW(e->setAttribute(name, QStringLiteral("v")), EXmlError) << name.toStdString();
    }
    // A colon, dots, digits after the first character and non-ASCII letters are all accepted.
    for (const QString& name : {QStringLiteral("a"), QStringLiteral("_a.b-c1"), QStringLiteral("x:y"),
                                QString::fromUtf16(u"\u00E9l\u00E8ve")})
        EXPECT_NO_THROW(XmlNode::createElement(name)) << name.toStdString();
}

TEST(XmlNode, TreeEditing)
{
    auto root = XmlNode::createElement(QStringLiteral("r"));
    XmlNode* b = root->appendElement(QStringLiteral("b"));
    // insertBefore takes ownership of the new node and returns a plain pointer to it, now placed
    // ahead of b.
    XmlNode* a = root->insertBefore(XmlNode::createElement(QStringLiteral("a")), b);
    EXPECT_EQ(root->indexOf(a), 0);
    EXPECT_EQ(root->indexOf(b), 1);
    EXPECT_EQ(a->parent(), root.get());

    XmlNode::Ptr taken = root->removeChild(a);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->parent(), nullptr);
    EXPECT_EQ(root->childCount(), 1);
    EXPECT_EQ(root->removeChild(a), nullptr);

    // A node moved under another parent.
    b->appendChild(std::move(taken));
    EXPECT_EQ(root->toXml(), "<r><b><a/></b></r>");

    // Text and attributes only where they belong.
    auto text = XmlNode::createText(QStringLiteral("t"));
    // Text nodes take neither children nor attributes. A document holds exactly one element and no
    // text, and insertBefore throws when the reference node is not a child of the target.
    EXPECT_THROW(text->appendElement(QStringLiteral("x")), EXmlError);
    EXPECT_THROW(text->setAttribute(QStringLiteral("x"), QStringLiteral("1")), EXmlError);
    XmlDocument doc(QStringLiteral("one"));
    EXPECT_THROW(doc.appendElement(QStringLiteral("two")), EXmlError);
    EXPECT_THROW(doc.appendText(QStringLiteral("t")), EXmlError);
    EXPECT_THROW(b->insertBefore(XmlNode::createElement(QStringLiteral("x")), root.get()), EXmlError);

    // Replacing the document element keeps the other top-level nodes.
    doc.insertBefore(XmlNode::createComment(QStringLiteral("c")), doc.documentElement());
    // Replacing the document element by name keeps it in the same slot, so the comment inserted
    // before it stays first.
    doc.setDocumentElement(QStringLiteral("other"));
    EXPECT_EQ(doc.toXml(), "<!--c--><other/>");

    b->setTextContent(QStringLiteral("new"));
    EXPECT_EQ(root->toXml(), "<r><b>new</b></r>");
    // A null string removes every child rather than leaving an empty text node.
    b->setTextContent(QString());
    EXPECT_FALSE(b->hasChildren());

    // Emptied: the element keeps its name and place, nothing below it or on it.
    auto parsed = XmlParser::parseBytes("<r><s a=\"1\" b=\"2\">t<u v=\"3\"><w/></u></s><x/></r>");
    XmlNode* s = parsed->documentElement()->firstChild();
    // clearContent drops the children and attributes of s, but not its name or its link to the
    // parent.
    s->clearContent();
    EXPECT_EQ(parsed->documentElement()->toXml(), "<r><s/><x/></r>");
    EXPECT_TRUE(s->attributes().empty());
    EXPECT_EQ(s->parent(), parsed->documentElement());
}

TEST(XmlNode, CloneIsDeepAndIndependent)
{
    auto doc = XmlParser::parseBytes("<?xml version=\"1.0\" standalone=\"no\"?><r a=\"1\"><s>t<u/></s><!--c--></r>");
    // cloneDocument copies the declaration fields as well as the tree, and its nodes point at the
    // copy as their parent.
    auto copy = doc->cloneDocument();
    EXPECT_EQ(dump(*copy), dump(*doc));
    EXPECT_EQ(copy->standalone(), "no");
    EXPECT_EQ(copy->documentElement()->parent(), copy.get());
    // Changes to the copy must not reach the original: the attribute stays "1" and the children of
    // s stay in place.
    copy->documentElement()->setAttribute(QStringLiteral("a"), QStringLiteral("2"));
    copy->documentElement()->firstChildElement(u"s")->clearChildren();
    EXPECT_EQ(doc->documentElement()->getAttribute(u"a"), "1");
    EXPECT_EQ(doc->documentElement()->toXml(), "<r a=\"1\"><s>t<u/></s><!--c--></r>");

    // An element taken into another document (review data import).
    XmlDocument other(QStringLiteral("kvxreviewdata"));
    XmlNode* data = other.documentElement()->appendElement(QStringLiteral("data"));
    // clone() of a single element gives a parentless subtree that can be appended into another
    // document, comment included.
    data->appendChild(doc->documentElement()->clone());
    EXPECT_EQ(other.documentElement()->toXml(),
              "<kvxreviewdata><data><r a=\"1\"><s>t<u/></s><!--c--></r></data></kvxreviewdata>");
}

TEST(XmlNode, VeryDeepTreesBuiltInCodeAreHandledWithoutRecursion)
{
    auto root = XmlNode::createElement(QStringLiteral("a"));
    XmlNode* n = root.get();
    // Together with root this gives 100001 nested elements. textContent, toXml and clone must walk
    // them without one call frame per level.
    for (int i = 0; i < 100000; ++i)
        n = n->appendElement(QStringLiteral("a"));
    n->appendText(QStringLiteral("deep"));
    EXPECT_EQ(root->textContent(), "deep");
    const QString xml = root->toXml();
    EXPECT_TRUE(xml.startsWith(QStringLiteral("<a><a><a>")));
    EXPECT_TRUE(xml.endsWith(QStringLiteral("</a></a>")));
    auto copy = root->clone();
    EXPECT_EQ(copy->toXml().size(), xml.size());
    // Parsing what was written is refused for its depth, not crashed on.
    EXPECT_THROW(XmlParser::parseBytes(xml.toUtf8()), EXmlParseError);
    // The explicit resets destroy both 100001-level trees inside the test body.
    root.reset();
    copy.reset();
}

TEST(XmlNode, NodesLiveOnAfterTheirDocumentAndAreFreedOnAnyThread)
{
    // A node taken out of a document outlives it, and documents made on one thread are freed
    // on another, while other threads make theirs.
    QByteArray xml = "<r>";
    // 3000 elements with no text between them, so child(i) is the element whose n is i.
    for (int i = 0; i < 3000; ++i)
        xml += "<e n=\"" + QByteArray::number(i) + "\">t" + QByteArray::number(i) + "</e>";
    xml += "</r>";
    XmlNode::Ptr kept;
    {
        auto doc = XmlParser::parseBytes(xml);
        // The removed node moves into kept and its document is destroyed at the end of the block.
        kept = doc->documentElement()->removeChild(doc->documentElement()->child(1234));
    }
    std::vector<std::unique_ptr<XmlDocument>> made(8);
    std::vector<std::thread> threads;
    // Eight threads parse the same bytes at once, each into its own slot of made.
    for (size_t t = 0; t < made.size(); ++t)
        threads.emplace_back([&made, &xml, t] { made[t] = XmlParser::parseBytes(xml); });
    for (std::thread& t : threads)
        t.join();
    threads.clear();
    for (const auto& doc : made) {
        ASSERT_EQ(doc->documentElement()->childCount(), 3000);
        EXPECT_EQ(doc->documentElement()->child(2999)->textContent(), "t2999");
    }
    // Thread t frees the document made by thread t+1. Because the map from t to (t+1)%8 is
    // one-to-one, each document is freed exactly once, by a thread other than the one that made
    // it, while elements are being created on all threads.
    for (size_t t = 0; t < made.size(); ++t)
        threads.emplace_back([&made, t] {
            made[(t + 1) % made.size()].reset();
            (void)XmlNode::createElement(QStringLiteral("x"));
        });
    for (std::thread& t : threads)
        t.join();
    // kept survives its own document and all the threaded frees, unchanged and still parentless.
    EXPECT_EQ(kept->toXml(), "<e n=\"1234\">t1234</e>");
    EXPECT_EQ(kept->parent(), nullptr);
}

TEST(XmlNode, WritesSubtreesWhateverTheirTextsNeed)
{
    // The writer sizes its text ahead from the plain lengths; escapes make it longer, left out
    // characters shorter, and each row must come out whole either way.
    struct Row {
        const char* what;
        const char16_t* text;  // the element's text
        const char16_t* value; // its attribute's value
        const char16_t* xml;
    };
    // "all escaped" shows the attribute writing quote, tab, line feed and "&" as references, and
    // the text writing carriage returns as &#13;. "left out" shows control characters and
    // U+FFFE/U+FFFF vanishing, so that output is shorter than the input.
    const Row rows[] = {
        {"plain", u"abc", u"1", u"<e a=\"1\"><x>abc</x><!--c--><?p d?><y/></e>"},
        {"empty", u"", u"", u"<e a=\"\"><x/><!--c--><?p d?><y/></e>"},
        {"all escaped", u"&&&&&&&&<<<<>>>>\r\r", u"\"\t\n&",
         u"<e a=\"&quot;&#9;&#10;&amp;\"><x>&amp;&amp;&amp;&amp;&amp;&amp;&amp;&amp;&lt;&lt;&lt;&lt;&gt;&gt;&gt;&gt;&#13;&#13;</x>"
         u"<!--c--><?p d?><y/></e>"},
        {"left out", u"\x01\x02\x03\x04\xFFFE\xFFFFok", u"\x01v", u"<e a=\"v\"><x>ok</x><!--c--><?p d?><y/></e>"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        XmlNode::Ptr e = XmlNode::createElement(QStringLiteral("e"));
        e->setAttribute(QStringLiteral("a"), QString::fromUtf16(r.value));
        e->appendElement(QStringLiteral("x"))->setTextContent(QString::fromUtf16(r.text));
        e->appendComment(QStringLiteral("c"));
        e->appendChild(XmlNode::createProcessingInstruction(QStringLiteral("p"), QStringLiteral("d")));
        e->appendElement(QStringLiteral("y"));
        EXPECT_EQ(e->toXml(), QString::fromUtf16(r.xml));
    }
    // A long text with escapes throughout grows past any first guess.
    QString longText;
    // 2000 repeats of 4 characters make 8000 characters. Each repeat escapes to 14, giving 28000,
    // three and a half times the plain length.
    for (int i = 0; i < 2000; ++i)
        longText += QStringLiteral("a<&>");
    XmlNode::Ptr t = XmlNode::createText(longText);
    QString escaped;
    for (int i = 0; i < 2000; ++i)
        escaped += QStringLiteral("a&lt;&amp;&gt;");
    EXPECT_EQ(t->toXml(), escaped);
}
