// Reading XML: the tree it gives, the errors it raises, and what it refuses to read.
#include <gtest/gtest.h>

#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>

#include "platform/xmldom/XmlParser.h"

using namespace rir::xml;

namespace {

// The length is taken from the literal, so embedded NUL bytes survive, as the UTF-16 rows need.
// Building QByteArray from const char* alone would stop at the first NUL.
QByteArray operator""_b(const char* s, size_t n) { return QByteArray(s, qsizetype(n)); }

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // ASSERT_TRUE in a void helper only leaves the helper; the calling test goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Every text and attribute value of the tree, joined.
QString allText(const XmlNode& root)
{
    QString out;
    // An explicit stack rather than recursion. The order of the joined text does not matter, since
    // callers only search it.
    std::vector<const XmlNode*> stack{&root};
    while (!stack.empty()) {
        const XmlNode* n = stack.back();
        stack.pop_back();
        out += n->value();
        for (const XmlAttribute& a : n->attributes())
            out += a.value;
        for (const auto& c : n->children())
            stack.push_back(c.get());
    }
    return out;
}

} // namespace

TEST(XmlParser, BuildsTheTreeWithEveryNodeKind)
{
    const QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                           "<!-- head -->\n"
                           "<rir version=\"4\" currency=\"euro\" b=\"&lt;&amp;&quot;\">"
                           "<meta name=\"a\" value=\"1\"/>"
                           "text &amp; more<![CDATA[<raw> & ]]><!-- note --><?target some data?>"
                           "<Step><p>x</p><p>\xCE\xB1</p></Step>"
                           "</rir>"_b;
    auto doc = XmlParser::parseBytes(xml);
    EXPECT_EQ(doc->version(), "1.0");
    EXPECT_EQ(doc->encoding(), "UTF-8");
    EXPECT_EQ(doc->standalone(), "yes");
    // The declaration is not a child, and the line feeds between top-level nodes are not kept.
    // That leaves only the comment and rir.
    ASSERT_EQ(doc->childCount(), 2);
    EXPECT_TRUE(doc->child(0)->isComment());
    EXPECT_EQ(doc->child(0)->value(), " head ");

    XmlNode* root = doc->documentElement();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->name(), "rir");
    EXPECT_EQ(root->parent(), doc.get());
    ASSERT_EQ(root->attributes().size(), 3u);
    EXPECT_EQ(root->attributes()[0].name, "version");
    EXPECT_EQ(root->attributes()[1].name, "currency");
    EXPECT_EQ(root->attributes()[2].name, "b");
    // Entity references in attribute values are decoded.
    EXPECT_EQ(root->getAttribute(u"b"), "<&\"");
    // A missing attribute reads as an empty string.
    EXPECT_EQ(root->getAttribute(u"missing"), "");
    // hasAttribute matches names case-sensitively, while getAttributeIgnoreCase finds "currency"
    // under "Currency".
    EXPECT_FALSE(root->hasAttribute(u"Currency"));
    EXPECT_EQ(root->getAttributeIgnoreCase(u"Currency"), "euro");

    const std::vector<NodeKind> kinds{NodeKind::Element, NodeKind::Text, NodeKind::CData, NodeKind::Comment,
                                      NodeKind::ProcessingInstruction, NodeKind::Element};
    ASSERT_EQ(root->childCount(), qsizetype(kinds.size()));
    for (size_t i = 0; i < kinds.size(); ++i) {
        EXPECT_EQ(root->child(qsizetype(i))->kind(), kinds[i]) << i;
        EXPECT_EQ(root->child(qsizetype(i))->parent(), root);
    }
    // A text run with an entity reference in it stays one text node, named "#text".
    EXPECT_EQ(root->child(1)->value(), "text & more");
    EXPECT_EQ(root->child(1)->name(), "#text");
    EXPECT_EQ(root->child(2)->value(), "<raw> & ");
    // A processing instruction's name is its target and its value is the data, without the
    // separating space.
    EXPECT_EQ(root->child(4)->name(), "target");
    EXPECT_EQ(root->child(4)->value(), "some data");

    EXPECT_EQ(root->childElements().size(), 2u);
    // firstChildElement matches case-sensitively, so "step" does not find "Step".
    EXPECT_EQ(root->firstChildElement(u"step"), nullptr);
    XmlNode* step = root->firstChildElementIgnoreCase(u"step");
    ASSERT_TRUE(step);
    EXPECT_TRUE(step->nameIs(u"STEP"));
    EXPECT_EQ(step->childElementsIgnoreCase(u"P").size(), 2u);
    EXPECT_EQ(step->textContent(), QString::fromUtf16(u"x\u03B1"));
    // textContent joins text and CDATA of all descendants in document order. Comments and
    // processing instructions add nothing, so "note" and "some data" are absent.
    EXPECT_EQ(root->textContent(), QString::fromUtf16(u"text & more<raw> & x\u03B1"));
    EXPECT_EQ(step->previousSibling(), root->child(4));
    EXPECT_EQ(root->child(0)->nextSibling(), root->child(1));
}

TEST(XmlParser, DecodesDeclaredEncodings)
{
    const QString expected = QString::fromUtf16(u"\u00E9t\u00E9 \u20AC");
    struct Row {
        const char* label;
        QByteArray bytes;
    };
    // The bytes are the string's UTF-16 code units after the FF FE mark, with no XML declaration.
    QByteArray utf16 = "\xFF\xFE"_b;
    const QString text = QStringLiteral("<r a=\"") + expected + QStringLiteral("\">") + expected + QStringLiteral("</r>");
    utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    const std::vector<Row> rows{
        {"utf-8 without declaration", QByteArray("<r a=\"") + expected.toUtf8() + "\">" + expected.toUtf8() + "</r>"},
        {"windows-1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><r a=\"\xE9t\xE9 \x80\">\xE9t\xE9 \x80</r>"_b},
        {"utf-16 with byte order mark", utf16},
    };
    for (const Row& row : rows) {
        auto doc = XmlParser::parseBytes(row.bytes);
        EXPECT_EQ(doc->documentElement()->textContent(), expected) << row.label;
        EXPECT_EQ(doc->documentElement()->getAttribute(u"a"), expected) << row.label;
    }
}

TEST(XmlParser, NotWellFormedRaisesWithLineAndColumn)
{
    struct Row {
        QByteArray xml;
        int line;
    };
    // Each row gives the line where the error is seen: a mismatched end tag, an unquoted value,
    // input ending with tags still open, a second root element, an undeclared entity, a repeated
    // attribute, a control character, a malformed UTF-8 sequence, empty input and an unknown
    // encoding.
    const std::vector<Row> rows{
        {"<a>\n<b>\n</a>"_b, 3},
        {"<a>\n  <b x=1/>\n</a>"_b, 2},
        {"<a>\n\n\n<b>text</b>"_b, 4},
        {"<a></a>\n<b/>"_b, 2},
        {"<a>&undefined;</a>"_b, 1},
        {"<a x=\"1\" x=\"2\"/>"_b, 1},
        {"<a>\x01</a>"_b, 1},
        {"<a>\xC3\x28</a>"_b, 1},
        {""_b, 1},
        {"<?xml version=\"1.0\" encoding=\"no-such-encoding\"?><a/>"_b, 1},
    };
    for (const Row& row : rows) {
        try {
            XmlParser::parseBytes(row.xml);
            ADD_FAILURE() << "no error for " << row.xml.constData();
        } catch (const EXmlParseError& e) {
            EXPECT_EQ(e.line(), row.line) << row.xml.constData() << ": " << e.what();
            EXPECT_FALSE(e.message().isEmpty());
            // The message itself must name the line, besides line() returning it.
            EXPECT_TRUE(e.message().contains(QStringLiteral("line %1").arg(row.line))) << e.what();
        }
    }
}

TEST(XmlParser, ReportsTheColumnOfTheError)
{
    try {
        // The "<" of "<b/>" stands where an attribute or ">" is expected, around column 17. The
        // loose bounds allow the reported column to fall anywhere near it.
        XmlParser::parseBytes("<root>\n    <item a=\"1\" <b/>\n</root>"_b);
        FAIL();
    } catch (const EXmlParseError& e) {
        EXPECT_EQ(e.line(), 2);
        EXPECT_GT(e.column(), 10);
        EXPECT_LT(e.column(), 25);
    }
}

TEST(XmlParser, NestingDepthIsBounded)
{
    auto nested = [](int depth) {
        QByteArray b;
        // Each level costs 7 bytes, 3 for "<a>" and 4 for "</a>".
        b.reserve(depth * 7 + 10);
        for (int i = 0; i < depth; ++i)
            b += "<a>";
        for (int i = 0; i < depth; ++i)
            b += "</a>";
        return b;
    };
    // Exactly MaxDepth levels are accepted, and following first children from the root counts them
    // back.
    auto doc = XmlParser::parseBytes(nested(XmlParser::MaxDepth));
    const XmlNode* n = doc->documentElement();
    int depth = 0;
    while (n) {
        ++depth;
        n = n->firstChild();
    }
    EXPECT_EQ(depth, XmlParser::MaxDepth);

    for (int tooDeep : {XmlParser::MaxDepth + 1, 1000, 100000}) {
        try {
            XmlParser::parseBytes(nested(tooDeep));
            ADD_FAILURE() << tooDeep;
        } catch (const EXmlParseError& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("nested deeper than 256 levels"))) << e.what();
            EXPECT_EQ(e.line(), 1);
        }
    }
}

TEST(XmlParser, EntityExpansionBombsAreRefused)
{
    QByteArray laughs = "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">"_b;
    // Each lolN holds ten references to the one before it. lol9 alone would expand to 10^9 copies
    // of "lol", about 3 GB of text.
    for (int i = 1; i <= 9; ++i) {
        const QByteArray previous = "&lol" + (i == 1 ? QByteArray() : QByteArray::number(i - 1)) + ";";
        laughs += "<!ENTITY lol" + QByteArray::number(i) + " \"" + previous.repeated(10) + "\">";
    }
    // One 50000-character entity is referenced 50000 times: about 300 KB of input that would
    // expand to 2.5 billion characters.
    QByteArray quadratic = "<!DOCTYPE r [<!ENTITY big \"" + QByteArray(50000, 'x') + "\">]><r>"
        + QByteArray("&big;").repeated(50000) + "</r>";
    // a and b refer to each other, so expansion never ends.
    QByteArray loop = "<!DOCTYPE r [<!ENTITY a \"&b;\"><!ENTITY b \"&a;\">]><r>&a;</r>"_b;

    struct Row {
        const char* label;
        QByteArray xml;
    };
    const std::vector<Row> rows{
        {"laughs in content", laughs + "]><lolz>&lol9;</lolz>"},
        {"laughs in an attribute", laughs + "]><lolz a=\"&lol9;\"/>"},
        {"quadratic blow-up", quadratic},
        {"reference loop", loop},
    };
    for (const Row& row : rows) {
        EXPECT_THROW(XmlParser::parseBytes(row.xml), EXmlParseError) << row.label;
    }
}

TEST(XmlParser, InternalEntitiesExpand)
{
    auto doc = XmlParser::parseBytes("<!DOCTYPE r [<!ENTITY who \"<b>world</b>\"><!ENTITY v \"x&amp;y\">]>"
                                     "<r a=\"&v;\">hello &who;</r>"_b);
    XmlNode* r = doc->documentElement();
    EXPECT_EQ(r->getAttribute(u"a"), "x&y");
    EXPECT_EQ(r->textContent(), "hello world");
    ASSERT_TRUE(r->firstChildElement(u"b"));
}

TEST(XmlParser, InputSizeIsBounded)
{
    XmlParser p;
    // With a 100-byte bound, the 207-byte document is refused, and the same parser then reads a
    // small one.
    p.setMaxInputSize(100);
    EXPECT_THROW(p.parse("<r>" + QByteArray(200, 'x') + "</r>"), EXmlParseError);
    EXPECT_NO_THROW(p.parse("<r/>"_b));
}

class XmlEntityFiles : public ::testing::Test {
protected:
    // The fixture makes a secret file outside the dtd folder, an outside DTD that defines a leak
    // entity, and rir.dtd inside the folder defining nbsp. It also adds notes.txt in the folder,
    // which is not a DTD, and a local TCP server whose port forms m_url, so any network fetch
    // would show up as a connection.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QDir(m_dir.path()).mkdir(QStringLiteral("dtd"));
        m_dtdFolder = m_dir.path() + QStringLiteral("/dtd");
        m_secret = m_dir.path() + QStringLiteral("/secret.txt");
        writeFile(m_secret, "TOPSECRET");
        writeFile(m_dir.path() + QStringLiteral("/outside.dtd"), "<!ENTITY leak \"TOPSECRET\">");
        writeFile(m_dtdFolder + QStringLiteral("/rir.dtd"),
                  "<!ELEMENT rir (step*)>\n<!ATTLIST rir version CDATA #IMPLIED>\n"
                  "<!ELEMENT step (#PCDATA)>\n<!ENTITY nbsp \"&#160;\">\n");
        writeFile(m_dtdFolder + QStringLiteral("/notes.txt"), "TOPSECRET");
        ASSERT_TRUE(m_server.listen(QHostAddress::LocalHost));
        m_url = QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort());
    }

    QTemporaryDir m_dir;
    QString m_dtdFolder;
    QString m_secret;
    QTcpServer m_server;
    QString m_url;
};

TEST_F(XmlEntityFiles, NoEntityReachesALocalFileOrTheNetwork)
{
    const QByteArray secret = m_secret.toUtf8();
    const QByteArray url = m_url.toUtf8();
    const QByteArray outsideDtd = (m_dir.path() + QStringLiteral("/outside.dtd")).toUtf8();
    struct Row {
        const char* label;
        QByteArray xml;
    };
    // Every route here would pull outside content in: external general and parameter entities by
    // path, file URL or HTTP URL, DOCTYPE system ids naming files outside the folder or on the
    // network, a non-DTD file, and XInclude.
    const std::vector<Row> rows{
        {"general entity, absolute path", "<!DOCTYPE r [<!ENTITY x SYSTEM \"" + secret + "\">]><r>&x;</r>"},
        {"general entity, file url", "<!DOCTYPE r [<!ENTITY x SYSTEM \"file://" + secret + "\">]><r>&x;</r>"},
        {"general entity, relative path", "<!DOCTYPE r [<!ENTITY x SYSTEM \"../secret.txt\">]><r>&x;</r>"},
        {"general entity, system file", "<!DOCTYPE r [<!ENTITY x SYSTEM \"/etc/hostname\">]><r>&x;</r>"},
        {"general entity, network", "<!DOCTYPE r [<!ENTITY x SYSTEM \"" + url + "x.xml\">]><r>&x;</r>"},
        {"general entity naming the served dtd", "<!DOCTYPE r [<!ENTITY x SYSTEM \"rir.dtd\">]><r>&x;</r>"},
        {"general entity with a public id", "<!DOCTYPE r [<!ENTITY x PUBLIC \"-//X//EN\" \"" + secret + "\">]><r>&x;</r>"},
        {"parameter entity, absolute path", "<!DOCTYPE r [<!ENTITY % p SYSTEM \"" + secret + "\"> %p;]><r/>"},
        {"parameter entity, network", "<!DOCTYPE r [<!ENTITY % p SYSTEM \"" + url + "p.dtd\"> %p;]><r>&leak;</r>"},
        {"parameter entity, dtd outside the folder",
         "<!DOCTYPE r [<!ENTITY % p SYSTEM \"" + outsideDtd + "\"> %p;]><r>&leak;</r>"},
        {"doctype, dtd outside the folder", "<!DOCTYPE r SYSTEM \"" + outsideDtd + "\"><r>&leak;</r>"},
        {"doctype, network", "<!DOCTYPE r SYSTEM \"" + url + "outside.dtd\"><r>&leak;</r>"},
        {"doctype, non-dtd file in the folder", "<!DOCTYPE r SYSTEM \"notes.txt\"><r/>"},
        {"xinclude", "<r xmlns:xi=\"http://www.w3.org/2001/XInclude\"><xi:include href=\"" + secret
                         + "\" parse=\"text\"/></r>"},
    };
    // Each row runs with and without validation. A row may either parse or fail, but the secret
    // text must appear in neither the tree, the written XML nor the error message.
    for (bool validate : {false, true}) {
        for (const Row& row : rows) {
            XmlParser p;
            p.setDtdFolder(m_dtdFolder);
            p.setValidate(validate);
            try {
                auto doc = p.parse(row.xml);
                EXPECT_FALSE(allText(*doc).contains(QStringLiteral("TOPSECRET"))) << row.label;
                EXPECT_FALSE(doc->toXml().contains(QStringLiteral("TOPSECRET"))) << row.label;
            } catch (const EXmlParseError& e) {
                EXPECT_FALSE(e.message().contains(QStringLiteral("TOPSECRET"))) << row.label;
            }
        }
    }
    // The local server must have had no connection attempt from any of the parses.
    EXPECT_FALSE(m_server.waitForNewConnection(50));
}

TEST_F(XmlEntityFiles, AnExternalGeneralEntityFailsTheParse)
{
    XmlParser p;
    p.setDtdFolder(m_dtdFolder);
    try {
        // Referencing an external general entity fails the whole parse with a message that starts
        // "External entity refused", rather than silently leaving the reference out.
        p.parse("<!DOCTYPE r [<!ENTITY x SYSTEM \"" + m_secret.toUtf8() + "\">]><r>&x;</r>");
        FAIL();
    } catch (const EXmlParseError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("External entity refused"))) << e.what();
    }
}

TEST_F(XmlEntityFiles, TheDtdIsServedByItsBaseNameFromTheFolder)
{
    // Whatever the path or URL, only the last component "rir.dtd" is looked up in the folder. The
    // nbsp entity from that file expands to U+00A0, no DTD is reported unavailable, and the server
    // sees no connection.
    for (const QString& systemId : {QStringLiteral("rir.dtd"), QStringLiteral("/elsewhere/rir.dtd"),
                                    QStringLiteral("C:\\Program Files\\X\\rir.dtd"), m_url + QStringLiteral("rir.dtd")}) {
        XmlParser p;
        p.setDtdFolder(m_dtdFolder);
        QStringList unavailable;
        p.OnDtdUnavailable = [&](const QString& name, const QString&) { unavailable << name; };
        auto doc = p.parse("<!DOCTYPE rir SYSTEM \"" + systemId.toUtf8() + "\"><rir>a&nbsp;b</rir>");
        EXPECT_EQ(doc->documentElement()->textContent(), QString::fromUtf16(u"a\u00A0b")) << systemId.toStdString();
        EXPECT_TRUE(unavailable.isEmpty());
    }
    EXPECT_FALSE(m_server.waitForNewConnection(50));
}

TEST_F(XmlEntityFiles, ValidationErrorsAreReportedAndTheParseGoesOn)
{
    XmlParser p;
    p.setDtdFolder(m_dtdFolder);
    p.setValidate(true);
    std::vector<XmlValidationError> errors;
    // Each validation error reaches the handler while the parse goes on, so the undeclared element
    // still appears in the tree.
    p.OnValidationError = [&](const XmlValidationError& e) { errors.push_back(e); };
    auto doc = p.parse("<!DOCTYPE rir SYSTEM \"rir.dtd\">\n<rir version=\"1\">\n<step>s</step>\n<bogus/>\n</rir>"_b);
    ASSERT_TRUE(doc->documentElement());
    EXPECT_TRUE(doc->documentElement()->firstChildElement(u"bogus"));
    ASSERT_FALSE(errors.empty());
    for (const XmlValidationError& e : errors) {
        EXPECT_FALSE(e.message.isEmpty());
        EXPECT_GT(e.line, 0);
        // additionalText begins with "line N, column ", with N matching the error's own line.
        EXPECT_TRUE(e.additionalText.startsWith(QStringLiteral("line %1, column ").arg(e.line))) << e.additionalText.toStdString();
    }
    const bool namesBogus = std::any_of(errors.begin(), errors.end(),
                                        [](const XmlValidationError& e) { return e.message.contains(QStringLiteral("bogus")); });
    EXPECT_TRUE(namesBogus);

    // Without validation the same document is silent.
    XmlParser quiet;
    quiet.setDtdFolder(m_dtdFolder);
    int calls = 0;
    quiet.OnValidationError = [&](const XmlValidationError&) { ++calls; };
    quiet.parse("<!DOCTYPE rir SYSTEM \"rir.dtd\"><rir><bogus/></rir>"_b);
    EXPECT_EQ(calls, 0);
}

TEST_F(XmlEntityFiles, AMissingDtdIsReportedAndTheParseGoesOn)
{
    XmlParser p;
    p.setDtdFolder(m_dtdFolder);
    p.setValidate(true);
    QStringList unavailable;
    p.OnDtdUnavailable = [&](const QString& name, const QString& reason) {
        unavailable << name;
        EXPECT_FALSE(reason.isEmpty());
    };
    // The report names only the base name "missing.dtd", with a non-empty reason, and the tree is
    // still built.
    auto doc = p.parse("<!DOCTYPE rir SYSTEM \"../../missing.dtd\"><rir><step/></rir>"_b);
    EXPECT_EQ(unavailable, QStringList{QStringLiteral("missing.dtd")});
    EXPECT_TRUE(doc->documentElement()->firstChildElement(u"step"));
}

TEST_F(XmlEntityFiles, AnExceptionFromAHandlerLeavesTheParse)
{
    XmlParser p;
    p.setDtdFolder(m_dtdFolder);
    p.setValidate(true);
    int calls = 0;
    // The handler throws on its first call. The exception leaves parse() as the same
    // rir::Exception, not turned into EXmlParseError, and calls staying at 1 shows the other two
    // elements were never reported.
    p.OnValidationError = [&](const XmlValidationError&) {
        ++calls;
        throw rir::Exception(QStringLiteral("stop"));
    };
    try {
        p.parse("<!DOCTYPE rir SYSTEM \"rir.dtd\"><rir><bogus/><bogus/><bogus/></rir>"_b);
        FAIL();
    } catch (const EXmlParseError&) {
        FAIL();
    } catch (const rir::Exception& e) {
        EXPECT_EQ(e.message(), "stop");
    }
    EXPECT_EQ(calls, 1);
    // The next parse on the same thread works normally.
    EXPECT_NO_THROW(XmlParser::parseBytes("<r/>"_b));
}

TEST(XmlParser, DtdFileForTakesOnlyTheBaseName)
{
    QTemporaryDir dir;
    writeFile(dir.path() + QStringLiteral("/rir.dtd"), "");
    writeFile(dir.path() + QStringLiteral("/other.xml"), "");
    struct Row {
        QString systemId;
        bool served;
    };
    // The base name is looked up in the folder whatever path or scheme precedes it. Only an
    // existing file ending ".dtd" is served, so other.xml is refused even though it exists, and
    // "rir.dtd/" and ".." have no usable base name.
    const std::vector<Row> rows{
        {QStringLiteral("rir.dtd"), true},
        {QStringLiteral("RIR.dtd"), false}, // file names keep their case
        {QStringLiteral("../../x/rir.dtd"), true},
        {QStringLiteral("file:///etc/rir.dtd"), true},
        {QStringLiteral("other.xml"), false},
        {QStringLiteral("rir.dtd/"), false},
        {QStringLiteral(".."), false},
        {QString(), false},
        {QStringLiteral("nothere.dtd"), false},
    };
    for (const Row& row : rows) {
        const QString f = XmlParser::dtdFileFor(dir.path(), row.systemId);
        EXPECT_EQ(!f.isEmpty(), row.served) << row.systemId.toStdString();
        if (!f.isEmpty()) {
            EXPECT_EQ(f, QDir(dir.path()).absoluteFilePath(QStringLiteral("rir.dtd")));
        }
    }
    // With no folder, nothing is served.
    EXPECT_TRUE(XmlParser::dtdFileFor(QString(), QStringLiteral("rir.dtd")).isEmpty());
}

namespace {

// An element "r" with `count` attributes, each written as `prefix` N `equals` "".
QByteArray crowded(int count, const QByteArray& equals = "=")
{
    // Each attribute adds " aN" + equals + two quotes, so 12 bytes each leaves room up to
    // five-digit N.
    QByteArray b = "<r";
    b.reserve(count * 12 + 8);
    for (int i = 0; i < count; ++i)
        b += " a" + QByteArray::number(i) + equals + "\"\"";
    return b + "/>";
}

QByteArray utf16le(const QByteArray& ascii)
{
    // For ASCII input this gives UTF-16 little-endian: the FF FE mark, then each byte followed by
    // a zero byte.
    QByteArray b = "\xFF\xFE"_b;
    for (char c : ascii)
        b += QByteArray(1, c) + '\0';
    return b;
}

QByteArray entityText(int count)
{
    // "<" and "=" are written as character references, so the raw document shows no crowded tag.
    // Only the entity's expansion builds the element.
    QByteArray b = "&#60;r";
    for (int i = 0; i < count; ++i)
        b += " a" + QByteArray::number(i) + "&#61;''";
    return b + "/>";
}

} // namespace

TEST(XmlParser, ElementsWithTooManyAttributesAreRefused)
{
    const int over = 100000;
    // Declares 100000 defaulted attributes for r, so even the bare <r/> would receive them all.
    QByteArray defaults = "<!DOCTYPE r [<!ATTLIST r";
    for (int i = 0; i < over; ++i)
        defaults += " d" + QByteArray::number(i) + " CDATA \"x\"";
    defaults += ">]><r/>";
    struct Row {
        const char* label;
        QByteArray xml;
        int line;
    };
    const std::vector<Row> rows{
        {"one more than the bound", crowded(XmlParser::MaxAttributes + 1), 1},
        {"a hundred thousand", "<?xml version=\"1.0\"?>\n<!-- x -->\n" + crowded(over), 3},
        {"inside the document", "<rir>\n<meta/>\n" + crowded(over).chopped(2) + "></r></rir>", 3},
        // Line feeds inside markup count as well as those between it.
        {"after markup over several lines",
         "<rir\nv=\"a\nb\">\n<!-- <c\nd=e> -->\n<![CDATA[<x\n]]><?p\n?>t\n" + crowded(over).chopped(2) + "></r></rir>", 9},
        {"utf-16", utf16le(crowded(over)), 1},
        // The equals signs only appear once the declared encoding is decoded.
        {"declared utf-7", "<?xml version=\"1.0\" encoding=\"UTF-7\"?>" + crowded(over, "+AD0-"), 1},
        // Refused where it is declared.
        {"built by an entity", "<!DOCTYPE r [<!ENTITY e \"" + entityText(over) + "\">]>\n<r>&e;</r>", 1},
        {"declared defaults", defaults, 1},
    };
    for (const Row& row : rows) {
        try {
            XmlParser::parseBytes(row.xml);
            ADD_FAILURE() << "no error for " << row.label;
        } catch (const EXmlParseError& e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("An element has more than 4096 attributes"))) << row.label << ": " << e.what();
            EXPECT_EQ(e.line(), row.line) << row.label;
        }
    }
}

TEST(XmlParser, AttributesUpToTheBoundAndEqualsSignsElsewhereAreRead)
{
    // 3 × MaxAttributes equals signs, placed where none of them starts an attribute.
    const QByteArray equals(3 * XmlParser::MaxAttributes, '=');
    struct Row {
        const char* label;
        QByteArray xml;
        qsizetype attributes;
    };
    const std::vector<Row> rows{
        {"at the bound", crowded(XmlParser::MaxAttributes), XmlParser::MaxAttributes},
        {"at the bound in utf-16", utf16le(crowded(XmlParser::MaxAttributes)), XmlParser::MaxAttributes},
        {"utf-7 at the bound", "<?xml version=\"1.0\" encoding=\"UTF-7\"?>" + crowded(XmlParser::MaxAttributes, "+AD0-"),
         XmlParser::MaxAttributes},
        {"in values, text, comments, CDATA and instructions",
         "<r a=\"" + equals + "\" b='" + equals + "'>" + equals + "<!--" + equals + "--><![CDATA[<x " + equals
             + "]]><?pi " + equals + "?></r>",
         2},
        {"an entity with a short tag used often",
         "<!DOCTYPE r [<!ENTITY e \"&#60;s a&#61;'1'/>\">]><r a=\"1\">" + QByteArray("&e;").repeated(10000) + "</r>", 1},
    };
    for (const Row& row : rows) {
        try {
            auto doc = XmlParser::parseBytes(row.xml);
            EXPECT_EQ(qsizetype(doc->documentElement()->attributes().size()), row.attributes) << row.label;
        } catch (const EXmlParseError& e) {
            ADD_FAILURE() << row.label << ": " << e.what();
        }
    }
}

TEST(XmlParser, ALeadingZeroWidthNoBreakSpaceIsKept)
{
    // U+FEFF at the start of a name or value is a character like any other, and the written
    // document reads back the same.
    auto doc = XmlParser::parseBytes("<r a=\"\xEF\xBB\xBFv\"><?\xEF\xBB\xBF?>\xEF\xBB\xBFt</r>"_b);
    const XmlNode* r = doc->documentElement();
    const QString bom(QChar(0xFEFF));
    EXPECT_EQ(r->getAttribute(u"a"), bom + u'v');
    // The two children are the processing instruction and the text node.
    ASSERT_EQ(r->childCount(), 2);
    EXPECT_EQ(r->child(0)->name(), bom);
    EXPECT_EQ(r->child(1)->value(), bom + u't');
    // Writing the document and reading it back gives identical bytes.
    EXPECT_EQ(XmlParser::parseBytes(doc->toBytes())->toBytes(), doc->toBytes());
}

TEST(XmlParser, RepeatedNamesAndTextsAreReadAlikeAndChangeApart)
{
    // Names, short texts and attribute values that repeat come from one converted string;
    // each node still changes on its own.
    auto doc = XmlParser::parseBytes("<r xmlns:m=\"urn:m\">\n<m:p k=\"1\" e=\"\" x=\"a&amp;b\"> </m:p>\n"
                                     "<m:p k=\"1\" e=\"\" x=\"a&amp;b\"> </m:p>\n</r>"_b);
    XmlNode* r = doc->documentElement();
    ASSERT_EQ(r->childElements().size(), 2u);
    // childElements skips the line-feed text nodes between the two elements.
    XmlNode* p0 = r->childElements()[0];
    XmlNode* p1 = r->childElements()[1];
    for (XmlNode* p : {p0, p1}) {
        EXPECT_EQ(p->name(), "m:p");
        ASSERT_EQ(p->attributes().size(), 3u);
        EXPECT_EQ(p->getAttribute(u"k"), "1");
        EXPECT_TRUE(p->hasAttribute(u"e"));
        EXPECT_EQ(p->getAttribute(u"e"), "");
        EXPECT_EQ(p->getAttribute(u"x"), "a&b");
        ASSERT_EQ(p->childCount(), 1);
        // A whitespace-only text between tags is kept as its own node.
        EXPECT_EQ(p->child(0)->value(), " ");
    }
    // Namespace declarations stay plain attributes under their written name.
    EXPECT_EQ(r->getAttribute(u"xmlns:m"), "urn:m");
    EXPECT_EQ(r->child(0)->value(), "\n");

    // Changing p0 must leave p1 and the other line-feed text untouched, even though their strings
    // were read from the same converted source.
    p0->setAttribute(QStringLiteral("k"), QStringLiteral("2"));
    p0->child(0)->setValue(QStringLiteral("changed"));
    EXPECT_EQ(p1->getAttribute(u"k"), "1");
    EXPECT_EQ(p1->child(0)->value(), " ");
    EXPECT_EQ(r->child(2)->value(), "\n");
}

namespace {

// The tree, declaration, reports and error of one parse, written out so two parses compare whole.
QString parseOutcome(const QByteArray& xml, bool throughLibxmlTree, bool validate)
{
    // Turns one parse into a single string: every validation report in order, then either the
    // error with its position, or the declaration, the indented tree, parent checks and the text
    // count.
    XmlParser p;
    // Chooses between building from libxml2's tree (true) and from the parser's events (false).
    p.setThroughLibxmlTree(throughLibxmlTree);
    p.setValidate(validate);
    QString out;
    p.OnValidationError = [&](const XmlValidationError& e) {
        out += QStringLiteral("report %1 (%2:%3) %4\n").arg(e.message).arg(e.line).arg(e.column).arg(e.additionalText);
    };
    std::unique_ptr<XmlDocument> doc;
    try {
        doc = p.parse(xml);
    } catch (const EXmlParseError& e) {
        return out + QStringLiteral("error %1 (%2:%3)\n").arg(e.message()).arg(e.line()).arg(e.column());
    }
    out += QStringLiteral("declaration %1|%2|%3\n").arg(doc->version(), doc->encoding(), doc->standalone());
    // A null string shows as "(null)" and any other in brackets, so "[]" for empty differs from
    // null.
    auto text = [](const QString& s) { return s.isNull() ? QStringLiteral("(null)") : QLatin1Char('[') + s + QLatin1Char(']'); };
    struct Item {
        const XmlNode* node;
        int depth;
    };
    std::vector<Item> stack{{doc.get(), 0}};
    qint64 textCharacters = 0;
    while (!stack.empty()) {
        const Item item = stack.back();
        stack.pop_back();
        const XmlNode* n = item.node;
        if (n->isText() || n->isCData())
            textCharacters += n->value().size();
        out += QString(item.depth, u' ') + QString::number(int(n->kind())) + u' ' + text(n->name()) + u' ' + text(n->value());
        for (const XmlAttribute& a : n->attributes())
            out += u' ' + text(a.name) + u'=' + text(a.value);
        out += u'\n';
        // Children are pushed in reverse so they pop in document order, giving a pre-order
        // listing.
        for (auto it = n->children().rbegin(); it != n->children().rend(); ++it) {
            if ((*it)->parent() != n)
                out += QStringLiteral("wrong parent\n");
            stack.push_back({it->get(), item.depth + 1});
        }
    }
    // The parse's own count of the text it read is what the tree holds.
    out += QStringLiteral("text characters %1").arg(doc->parsedTextCharacters());
    // The tree's own total is only added when it differs from parsedTextCharacters().
    if (doc->parsedTextCharacters() != textCharacters)
        out += QStringLiteral(", the tree holds %1").arg(textCharacters);
    return out + u'\n';
}

} // namespace

TEST(XmlParser, ReadingFromTheParsersEventsGivesWhatLibxmlsTreeGives)
{
    auto nested = [](int depth, const QByteArray& inner) {
        return QByteArray("<a>").repeated(depth) + inner + QByteArray("</a>").repeated(depth);
    };
    const std::vector<QByteArray> rows{
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n<!-- head --><?pi data?>\n"
        "<rir version=\"4\" empty=\"\" e=\"&lt;&amp;&#65;&#x42;\">\n  <meta name=\"a\" value=\"1\"/>\n"
        "text &amp; more<![CDATA[<raw>]]><![CDATA[ & ]]>after<!-- note --><?t?><?t  d ?>"
        "<p>\xCE\xB1 x</p><q/>\r\n\t</rir>\n<!-- tail -->\n<?end?>"_b,
        "<r xmlns=\"urn:d\" xmlns:m=\"urn:m\" m:a=\"1\" b=\"2\"><m:p xmlns:m=\"urn:m\" xmlns:n=\"urn:n\" n:c=\"3\"/>"
        "<x xmlns=\"\" xml:lang=\"en\"/><u:q u:z=\"1\"/></r>"_b,
        "<r a=\"\xEF\xBB\xBFv\"><?\xEF\xBB\xBF?>\xEF\xBB\xBFt<![CDATA[\xEF\xBB\xBF]]></r>"_b,
        "<r a=\"x&#10;y\tz\" b='   ' c=\"" + QByteArray(80, ' ') + "\">" + QByteArray(70, ' ') + "<s>" + QByteArray(300, 'w')
            + "</s>" + QByteArray("<e>\n</e><e>\n</e>").repeated(3) + "</r>",
        "<?xml version=\"1.0\" encoding=\"windows-1252\"?><r a=\"\xE9\">\xE9t\xE9 \x80</r>"_b,
        "<r/>"_b,
        nested(XmlParser::MaxDepth, "deep"),
        // Read again through libxml2's tree: nested too deep, or with a document type declaration.
        nested(XmlParser::MaxDepth + 1, ""),
        "<r>" + nested(XmlParser::MaxDepth, "") + nested(XmlParser::MaxDepth, "") + "</r>" + "<bad",
        "<?a:b?><!-- c --><!DOCTYPE r [<!ENTITY e \"<b>&#38;amp;</b>\">]><r a=\"&e;\">x&e;y</r>"_b,
        "<!DOCTYPE r><r>&undeclared;</r>"_b,
        // Not well-formed, and errors the parse goes on after.
        "<?a:b?><r>\n<u:p/>\n<q>"_b,
        "<r>\n<a></b></r>"_b,
        "<r a=\"1\" a=\"2\"/>"_b,
        "<r>&undeclared;</r>"_b,
        "<r/><s/>"_b,
        "\xFF\xFE<\0r\0/\0>\0"_b,
        ""_b,
    };
    // Each row is parsed both ways, with and without validation. The strings must match whole,
    // reports and errors included, and the event route's text count must equal what its tree
    // holds.
    for (bool validate : {false, true}) {
        for (const QByteArray& xml : rows) {
            const QString tree = parseOutcome(xml, true, validate);
            const QString streamed = parseOutcome(xml, false, validate);
            EXPECT_EQ(streamed.toStdString(), tree.toStdString())
                << (validate ? "validating: " : "") << xml.left(200).constData();
            EXPECT_FALSE(streamed.contains(QStringLiteral(", the tree holds"))) << streamed.toStdString();
        }
    }
}
