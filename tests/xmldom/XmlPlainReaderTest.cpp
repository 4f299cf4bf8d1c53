// The reader of plain documents against libxml2: for every document it reads, the tree (and the
// declaration's values and text count) equals the one libxml2's path gives; everything else it
// leaves to libxml2.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <libxml/xmlmemory.h>

#include "../../fuzz/FuzzXml.h"

using namespace rir::xml;

namespace {

QByteArray operator""_b(const char* s, size_t n) { return QByteArray(s, qsizetype(n)); }

// The outline of the document libxml2's path gives (through its tree or its events), or the
// error it raises.
QString libxmlOutline(const QByteArray& bytes, bool throughTree)
{
    XmlParser parser;
    parser.setPlainReader(false);
    parser.setThroughLibxmlTree(throughTree);
    try {
        return fuzzXmlOutline(*parser.parse(bytes));
    } catch (const rir::Exception& e) {
        return QStringLiteral("error ") + e.message();
    }
}

// Null when the plain reader declines.
QString plainOutline(const QByteArray& bytes)
{
    const std::unique_ptr<XmlDocument> doc = XmlParser::readPlain(bytes);
    return doc ? fuzzXmlOutline(*doc) : QString();
}

// The plain reader reads the document (when `reads`) or declines it; what it reads is what
// libxml2 reads.
void expectSameAsLibxml(const QByteArray& bytes, bool reads)
{
    SCOPED_TRACE(bytes.left(200).toStdString());
    const QString plain = plainOutline(bytes);
    EXPECT_EQ(!plain.isNull(), reads);
    if (plain.isNull())
        return;
    EXPECT_EQ(plain.toStdString(), libxmlOutline(bytes, false).toStdString());
    EXPECT_EQ(plain.toStdString(), libxmlOutline(bytes, true).toStdString());
}

// What a parse gives with or without the plain reader: the outline or the error, after every
// report on the way.
QString parseOutcome(const QByteArray& bytes, bool plain, const QString& dtdFolder)
{
    XmlParser parser;
    parser.setPlainReader(plain);
    parser.setDtdFolder(dtdFolder);
    QString out;
    parser.OnValidationError = [&](const XmlValidationError& e) {
        out += QStringLiteral("report ") + e.message + u' ' + e.additionalText + u'\n';
    };
    parser.OnDtdUnavailable = [&](const QString& name, const QString& reason) {
        out += QStringLiteral("no dtd ") + name + u' ' + reason + u'\n';
    };
    try {
        out += fuzzXmlOutline(*parser.parse(bytes));
    } catch (const rir::Exception& e) {
        out += QStringLiteral("error ") + e.message();
    }
    return out;
}

// Counts what libxml2 allocates while it lives.
class LibxmlAllocations {
public:
    LibxmlAllocations()
    {
        xmlMemGet(&s_free, &s_malloc, &s_realloc, &s_strdup);
        s_count = 0;
        xmlMemSetup(s_free, [](size_t n) { ++s_count; return s_malloc(n); },
                    [](void* p, size_t n) { ++s_count; return s_realloc(p, n); }, s_strdup);
    }
    ~LibxmlAllocations() { xmlMemSetup(s_free, s_malloc, s_realloc, s_strdup); }
    int count() const { return s_count; }

private:
    static inline xmlFreeFunc s_free;
    static inline xmlMallocFunc s_malloc;
    static inline xmlReallocFunc s_realloc;
    static inline xmlStrdupFunc s_strdup;
    static inline int s_count = 0;
};

} // namespace

TEST(XmlPlainReader, ReadsPlainDocumentsAsLibxmlDoes)
{
    const QByteArray documents[] = {
        "<a/>"_b,
        "<a></a>"_b,
        "<?xml version=\"1.0\"?><a/>"_b,
        "<?xml version='1.0' encoding='utf-8' standalone='no' ?>\n<a/>\n"_b,
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><a/>"_b,
        "<!-- c --><?pi data?>\n<a/><!--after--><?end?>\n\n"_b,
        // attributes: order, both quotes, references, blanks made spaces, empty values
        "<a z=\"1\" b='2' c = \"x&lt;&gt;&amp;&apos;&quot;y\" d=\"\" e=''/>"_b,
        "<a v=\"t\tn\nr\rrn\r\nend\" w=\"&#9;&#10;&#13;&#x20;\" x=\"'\" y='\"' g=\">\"/>"_b,
        // text: references, line ends, blank runs, non-ASCII, characters beyond U+FFFF
        "<a>x &amp; y &#60;&#x3e;&#65;&#x1F600;\r\nz\rw</a>"_b,
        "<a>\n  <b>1</b>\n  <b>1</b>\n\t<c/>  \r\n </a>"_b,
        "<a>\xCE\xB1\xE2\x82\xAC\xF0\x9F\x98\x80 \xEF\xBB\xBFx \xEF\xBF\xBD</a>"_b,
        "<a>\xEF\xBB\xBF</a>"_b,
        "<a b=\"\xEF\xBB\xBFv\">]] ] ]>x</a>"_b,
        // CDATA: kept raw, adjacent sections, empty sections, line ends inside
        "<a><![CDATA[<x> & ]]><![CDATA[more]]>t<![CDATA[]]><![CDATA[\r\n]]></a>"_b,
        "<a><![CDATA[]]></a>"_b,
        // comments and processing instructions inside, empty ones too
        "<a>t<!--c-->u<!---->v<?p?><?p  d  ?><?q \r\n?></a>"_b,
        "<a><b><c><d/></c></b>tail</a>"_b,
        "<xml><xmlx>\xC2\x85\xEF\xB7\x90\x7F</xmlx><!--a\r\nb\rc--></xml>"_b,
        "<a.b-c_d e.f-g_h=\"1\"><_x/><A1>x</A1 ></a.b-c_d>"_b,
        "<r>\n<meta name=\"problemtype\" value=\"exercise\"/><var name=\"v1\" type=\"int\"><expr>~v0+1</expr></var></r>"_b,
        // elements of one name with ever other numbers of children and attributes, nested too
        "<r><e><x/><x/><x/></e><e><x/></e><e>t<x/>u<x/><x/><x/><x/></e><e><e><x/></e></e><e/></r>"_b,
        "<r><e a='1' b='2'/><e a='1'/><e a='1' b='2' c='3' d='4' f='5' g='6'/><e/><e b='2' a='1'/></r>"_b,
        // a long text and a long attribute value
        "<a v=\""_b + QByteArray(5000, 'x') + "\">"_b + QByteArray(70000, 'y') + "\n" + QByteArray(100, ' ') + "</a>"_b,
    };
    for (const QByteArray& doc : documents)
        expectSameAsLibxml(doc, true);
    // Thousands of names alike but in their middle, with values that take fewer characters than
    // their bytes (references, characters written in three bytes).
    QByteArray many = "<r>"_b;
    for (int i = 0; i < 3000; ++i) {
        const QByteArray name = "aaaaaaaa"_b + QByteArray::number(100000 + i) + "bbbbbbbb"_b;
        many += "<"_b + name + " t=\"&lt;&lt;&lt;&lt;&lt;&lt;\">\xE2\x82\xAC\xE2\x82\xAC&amp;&amp;</"_b + name + ">"_b;
    }
    expectSameAsLibxml(many + "</r>"_b, true);
}

TEST(XmlPlainReader, LeavesEverythingElseToLibxml)
{
    const QByteArray documents[] = {
        // not plain: other encodings, byte order marks, document types, entities, namespaces
        "\xEF\xBB\xBF<a/>"_b,
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE9</a>"_b,
        "<?xml version=\"1.1\"?><a/>"_b,
        "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>"_b,
        "<a>&nbsp;</a>"_b,
        "<a xmlns=\"u\"/>"_b,
        "<p:a xmlns:p=\"u\"/>"_b,
        "<a xml:lang=\"en\"/>"_b,
        "<a p:b=\"1\"/>"_b,
        "<\xC3\xA4/>"_b,
        QByteArray("<\0a\0/\0>\0", 8),
        // not well-formed
        ""_b,
        "   "_b,
        "<a>"_b,
        "<a></b>"_b,
        "<a><b></a></b>"_b,
        "<a/><b/>"_b,
        "<a/>text"_b,
        "text<a/>"_b,
        "<a x=\"1\" x=\"2\"/>"_b,
        "<a x=\"1\"y=\"2\"/>"_b,
        "<a x=1/>"_b,
        "<a x/>"_b,
        "<a x=\"<\"/>"_b,
        "<a x=\"&\"/>"_b,
        "<a>&#0;</a>"_b,
        "<a>&#xD800;</a>"_b,
        "<a>&#x110000;</a>"_b,
        "<a>&#;</a>"_b,
        "<a>&#X41;</a>"_b,
        "<a>&amp</a>"_b,
        "<a>]]></a>"_b,
        "<a>\x01</a>"_b,
        "<a>\xC3</a>"_b,
        "<a>\xC0\xAF</a>"_b,
        "<a>\xED\xA0\x80</a>"_b,
        "<a>\xEF\xBF\xBE</a>"_b,
        "<a>\xF4\x90\x80\x80</a>"_b,
        "<a>\xFF</a>"_b,
        "<a><!-- a -- b --></a>"_b,
        "<a><!-- a ---></a>"_b,
        "<a><!-- a"_b,
        "<a><![CDATA[x</a>"_b,
        "<a><?xml version=\"1.0\"?></a>"_b,
        "<a><?XmL x?></a>"_b,
        "<a><?p:q x?></a>"_b,
        "<a><?p\"d\"?></a>"_b,
        " <?xml version=\"1.0\"?><a/>"_b,
        "<?xml version=\"1.0\" standalone=\"maybe\"?><a/>"_b,
        "<?xml encoding=\"UTF-8\"?><a/>"_b,
        "<![CDATA[x]]><a/>"_b,
        "<a></a >x"_b,
        "<a><b></b ></a>"_b + "<"_b,
    };
    for (const QByteArray& doc : documents)
        expectSameAsLibxml(doc, false);
    // Nested past the reader's depth: libxml2 reads it (or refuses it) itself.
    expectSameAsLibxml(QByteArray("<a>").repeated(250) + QByteArray("</a>").repeated(250), false);
}

// Every saved input of the fuzzers and every example problem: what the plain reader reads,
// libxml2 reads the same; the examples without a document type it reads itself.
TEST(XmlPlainReader, ReadsSavedInputsAsLibxmlDoes)
{
    int read = 0;
    for (const QString& folder : {QStringLiteral(RIR_SOURCE_DIR "/fuzz/corpus"), QStringLiteral(RIR_SOURCE_DIR "/examples"),
                                  QStringLiteral(RIR_SOURCE_DIR "/tests/data")}) {
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // The examples' folder holds a host's source beside its documents.
            if (path.startsWith(QStringLiteral(RIR_SOURCE_DIR "/examples")) && !path.endsWith(QStringLiteral(".xml"))
                && !path.endsWith(QStringLiteral(".html")))
                continue;
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
            const QByteArray bytes = f.readAll();
            SCOPED_TRACE(path.toStdString());
            const QString plain = plainOutline(bytes);
            if (path.startsWith(QStringLiteral(RIR_SOURCE_DIR "/examples")) && !bytes.contains("<!DOCTYPE")) {
                EXPECT_FALSE(plain.isNull());
            }
            if (plain.isNull())
                continue;
            ++read;
            EXPECT_EQ(plain.toStdString(), libxmlOutline(bytes, false).toStdString());
        }
    }
    EXPECT_GT(read, 0);
}

// The names and values of a document share large buffers: each string still lives, ends and
// changes on its own, whatever becomes of the document and of the other strings.
TEST(XmlPlainReader, StringsLiveAndChangeOnTheirOwn)
{
    QByteArray doc = "<r>"_b;
    for (int i = 0; i < 4000; ++i)
        doc += "<item"_b + QByteArray::number(i % 7) + " v=\"value "_b + QByteArray::number(i) + "\">text "_b + QByteArray::number(i)
            + "</item"_b + QByteArray::number(i % 7) + ">"_b;
    doc += "<long>"_b + QByteArray(5000, 'z') + "</long></r>"_b;
    std::unique_ptr<XmlDocument> tree = XmlParser::readPlain(doc);
    ASSERT_TRUE(tree);
    const XmlNode* root = tree->firstChild();
    ASSERT_EQ(root->childCount(), 4001);
    QString first = root->child(0)->getAttribute(u"v");
    QString middle = root->child(2000)->firstChild()->value();
    QString name = root->child(3999)->name();
    const QString last = root->child(3999)->getAttribute(u"v");
    QString longText = root->child(4000)->firstChild()->value();
    for (const QString* s : std::initializer_list<const QString*>{&first, &middle, &name, &last, &longText})
        EXPECT_EQ(s->utf16()[s->size()], 0) << s->toStdString(); // ends in a null character
    tree.reset();
    first += QStringLiteral(" changed");
    middle.replace(u't', u'T');
    name.append(QString(3000, u'n'));
    longText.truncate(3);
    EXPECT_EQ(first, QStringLiteral("value 0 changed"));
    EXPECT_EQ(middle, QStringLiteral("TexT 2000"));
    EXPECT_EQ(name, QStringLiteral("item2") + QString(3000, u'n'));
    EXPECT_EQ(last, QStringLiteral("value 3999"));
    EXPECT_EQ(longText, QStringLiteral("zzz"));
    // A read given up half way frees what it made.
    EXPECT_FALSE(XmlParser::readPlain(doc.left(doc.size() - 1) + "x>"_b));
}

// A document type declaration that changes nothing of the tree (no entities, no attribute
// declarations, no reports) is read past by the plain reader; with any of them, and with every
// error, the parse is libxml2's. Either way the parse gives what libxml2 gives.
TEST(XmlPlainReader, ReadsDocumentTypesAsLibxmlDoes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto write = [&](const char* name, const QByteArray& text) {
        QFile f(dir.path() + u'/' + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    write("plain.dtd", "<!ELEMENT a ANY>\n<!-- > ] -->\n<!ELEMENT b EMPTY>\n"_b);
    write("defaults.dtd", "<!ATTLIST a d CDATA \"v\">\n"_b);
    write("entities.dtd", "<!ENTITY e \"x\">\n"_b);
    const QByteArray documents[] = {
        "<!DOCTYPE a><a/>"_b,
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- c --><?p d?>\n<!DOCTYPE a [\n <!ELEMENT a (#PCDATA|b)*> <!-- ] > -->"
        " <?q ]>?>\n <!NOTATION n SYSTEM \"x>]\">\n]>\n<!-- after --><?r?>\n<a>t<b/>&amp;&#65;</a>\n"_b,
        "<!DOCTYPE a SYSTEM \"plain.dtd\"><a x=\"1\">t<b/></a>"_b,
        "<!DOCTYPE a PUBLIC \"-//x>y//EN\" \"defaults.dtd\"><a/>"_b,
        "<!DOCTYPE a SYSTEM \"entities.dtd\"><a>&e;</a>"_b,
        "<!DOCTYPE a SYSTEM \"missing.dtd\"><a/>"_b,
        "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>"_b,
        "<!DOCTYPE a [<!ENTITY e \"x\">]><a>not used</a>"_b,
        "<!DOCTYPE a [<!ATTLIST a d CDATA \"v\">]><a/>"_b,
        "<!DOCTYPE a [<!ATTLIST a t NMTOKENS #IMPLIED>]><a t=\"  x   y \"/>"_b,
        "<!DOCTYPE a [<!ENTITY % p \"<!ATTLIST a d CDATA 'v'>\"> %p;]><a/>"_b,
        "<!DOCTYPE a [<!ELEMENT a ANY><!ELEMENT a ANY>]><a/>"_b,
        // blanks in element-only content
        "<!DOCTYPE a [<!ELEMENT a (b)*><!ELEMENT b EMPTY>]>\n<a>\n  <b/>\t<b/>\n</a>"_b,
        "<!DOCTYPE a [<!ELEMENT a ANY>]><b/>"_b,
        "<!DOCTYPE a [<!ELEMENT a ANY>] ><a>&undeclared;</a>"_b,
        // not well-formed
        "<!DOCTYPE a [<!ELEMENT a>]><a/>"_b,
        "<!DOCTYPE a><!DOCTYPE a><a/>"_b,
        "<!DOCTYPE a [<!ELEMENT a ANY>]"_b,
        "<!DOCTYPE a [<!ELEMENT a ANY>]><a>"_b,
        "<a/><!DOCTYPE a>"_b,
        "<!DOCTYPE a [ <![INCLUDE[ <!ELEMENT a ANY> ]]> ]><a/>"_b,
        "<!DOCTYPE a [<!-- ]> --><a/>"_b,
        "<!DOCTYPE a SYSTEM \"x><a/>"_b,
    };
    for (const QByteArray& doc : documents) {
        SCOPED_TRACE(doc.toStdString());
        for (const QString& folder : {QString(), dir.path()})
            EXPECT_EQ(parseOutcome(doc, true, folder).toStdString(), parseOutcome(doc, false, folder).toStdString());
    }
}

// libxml2's dictionary of names slows down with every name it holds (a document of 400,000
// names took many seconds): a document type declaration that changes nothing of the tree leaves
// the document to the plain reader, and libxml2 reads only the declaration.
TEST(XmlPlainReader, ManyNamesAfterADocumentTypeStayOutOfLibxml)
{
    QByteArray doc = "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ELEMENT r ANY>]>\n<r>"_b;
    for (int i = 0; i < 20000; ++i)
        doc += "<e"_b + QByteArray::number(i) + "/>"_b;
    doc += "</r>\n"_b;
    std::unique_ptr<XmlDocument> tree;
    int allocations = 0;
    {
        LibxmlAllocations counted;
        tree = XmlParser::parseBytes(doc);
        allocations = counted.count();
    }
    ASSERT_EQ(tree->firstChild()->childCount(), 20000);
    EXPECT_EQ(tree->firstChild()->lastChild()->name(), QStringLiteral("e19999"));
    EXPECT_LT(allocations, 1000);
}

TEST(XmlPlainReader, ParseUsesItAndStillReportsLibxmlErrors)
{
    // The text count the problem's limit reads comes from the plain read too.
    const QByteArray doc = "<a>abc<![CDATA[de]]><b x=\"long value\">\xCE\xB1</b></a>"_b;
    EXPECT_EQ(XmlParser::parseBytes(doc)->parsedTextCharacters(), 6);
    try {
        XmlParser::parseBytes("<a>\n<b></c></a>"_b);
        FAIL() << "a mismatched tag was read";
    } catch (const EXmlParseError& e) {
        EXPECT_EQ(e.line(), 2);
        EXPECT_TRUE(e.message().contains(QStringLiteral("mismatch"))) << e.message().toStdString();
    }
}
