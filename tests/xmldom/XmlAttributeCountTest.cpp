// The count of attributes made before the parser reads a document: the pass over stretches of
// short tags gives what reading tag by tag gives.
#include <gtest/gtest.h>

#include <QByteArray>
#include <cstdint>

#include "platform/xmldom/XmlAttributeCount.h"

using namespace rir::xml;

namespace {

int both(const QByteArray& text, int maxAttributes)
{
    const int line = crowdedTagLine(text.constData(), text.size(), maxAttributes);
    EXPECT_EQ(line, crowdedTagLineByTags(text.constData(), text.size(), maxAttributes))
        << text.toStdString() << " bound " << maxAttributes;
    return line;
}

} // namespace

TEST(XmlAttributeCount, CrowdedTagsAreFoundWhereverTheyStand)
{
    struct Row {
        const char* what;
        const char* text;
        int line; // with at most 2 attributes a tag
    };
    const Row rows[] = {
        {"nothing", "", 0},
        {"text alone, however long", "a=b a=b a=b a=b a=b a=b", 0},
        {"short tags", "<a x=\"1\"><b/><c y='2' z='3'/></a>", 0},
        {"crowded first", "<a x='1' y='2' z='3'>\n<b/>", 1},
        {"crowded last", "<a>\n<b/>\n<c p=1 q=2 r=3/></a>", 3},
        {"crowded at the end, unclosed", "<a/>\n\n<c p=1 q=2 r=3", 3},
        {"long text between short tags", "<a>one two three four five six seven</a>", 0},
        {"long text with signs after the last tag", "<a/>x=1 y=2 z=3 w=4", 0},
        {"values that hold signs", "<a x='a=b=c=d' y=\"=\"/>", 0},
        {"a comment", "<!-- a=1 b=2 c=3 d=4 --><a/>", 0},
        {"a CDATA section", "<a><![CDATA[a=1 b=2 c=3 d=4]]></a>", 0},
        {"an instruction", "<?pi a=1 b=2 c=3 d=4?><a/>", 0},
        {"a declaration", "<!DOCTYPE a [\n<!ATTLIST a x CDATA \"=\" y CDATA '=' z CDATA \"=\">]><a/>", 0},
        {"a crowded declaration", "<!DOCTYPE a [\n<!ENTITY e SYSTEM 'a=b=c'>\n<!X a=1 b=2 c=3>]><a/>", 3},
        {"a declaration's literal with a \"<\"", "<!X a=1 '<' b=2 c=3>", 1},
        {"\"<!\" in a comment", "<!-- <!X a=1 b=2 c=3> --><a/>", 0},
        {"a start tag after many short ones", "<a><b/><b/><b/><b/><b/><b/>\n<b u=1 v=2 w=3/></a>", 2},
    };
    for (const Row& r : rows)
        EXPECT_EQ(both(QByteArray(r.text), 2), r.line) << r.what;
    // A declaration's quoted "<" may stand close together while its signs add up past the bound.
    EXPECT_EQ(both(QByteArray("<!=\"<\"=\"<\"=\"<\"=\"<\"=>"), 3), 1);
}

TEST(XmlAttributeCount, ShortcutAgreesWithReadingTagByTag)
{
    // Texts of the characters that matter, at bounds from none to a few attributes.
    const char alphabet[] = "<<<>>==='\"!-[]?CDATa \n";
    std::uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int i = 0; i < 20000; ++i) {
        QByteArray text;
        const int length = int(next() % 60);
        for (int k = 0; k < length; ++k)
            text += alphabet[next() % (sizeof alphabet - 1)];
        both(text, int(next() % 6));
    }
    // Long runs: stretches of many short tags with a long one somewhere.
    for (int gap : {3, 4, 5, 40}) {
        QByteArray text;
        for (int k = 0; k < 200; ++k)
            text += "<t a=1>";
        text += "<t" + QByteArray(gap, ' ') + "a=1 b=2 c=3 d=4 e=5>";
        for (int k = 0; k < 200; ++k)
            text += "<t/>\n";
        for (int bound : {0, 1, 4, 5, 6, 100})
            both(text, bound);
    }
}
