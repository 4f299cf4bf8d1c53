/*
 * Checks the strlist helpers that treat a QStringList in three ways: as name=value lines, as
 * comma- or delimiter-separated text, and as text broken into lines. Each test feeds a helper a
 * table of inputs and expected outputs. The comma-text writer is also checked to read back
 * unchanged through the reader.
 */
#include "platform/StringListUtils.h"

#include <gtest/gtest.h>

using namespace rir;

TEST(StringListUtils, NameValueLines)
{
    // The list holds a plain pair, a line without "=", a value that has its own "=", an empty
    // value and an empty name, so the name is the text before the first "=" only.
    QStringList list{"Width=10", "noequals", "name=a=b", "Empty=", "=nameless"};
    EXPECT_EQ(strlist::nameAt(list, 0), "Width");
    EXPECT_EQ(strlist::nameAt(list, 1), "");
    EXPECT_EQ(strlist::nameAt(list, 2), "name");
    EXPECT_EQ(strlist::valueFromIndex(list, 2), "a=b");
    // A line without "=" yields an empty name and an empty value.
    EXPECT_EQ(strlist::valueFromIndex(list, 1), "");

    // Name lookup ignores case.
    EXPECT_EQ(strlist::indexOfName(list, u"width"), 0);
    EXPECT_EQ(strlist::indexOfName(list, u"WIDTH"), 0);
    EXPECT_EQ(strlist::indexOfName(list, u"noequals"), -1); // a line without "=" has no name
    // The empty name finds "=nameless" at 4 and not "noequals" at 1, even though nameAt gives ""
    // for both.
    EXPECT_EQ(strlist::indexOfName(list, u""), 4);
    // A prefix of a name is not a match.
    EXPECT_EQ(strlist::indexOfName(list, u"Wid"), -1);
    EXPECT_EQ(strlist::value(list, u"NAME"), "a=b");
    // An "Empty=" line and a missing name both give "", so value() cannot tell them apart;
    // indexOfName can.
    EXPECT_EQ(strlist::value(list, u"empty"), "");
    EXPECT_EQ(strlist::value(list, u"missing"), "");

    strlist::setValue(list, "WIDTH", "20");       // replaces the line, under the new spelling
    EXPECT_EQ(list.at(0), "WIDTH=20");
    strlist::setValue(list, "Height", "5");       // appends
    EXPECT_EQ(list.last(), "Height=5");
    strlist::setValue(list, "name", "");          // an empty value removes the line
    EXPECT_EQ(strlist::indexOfName(list, u"name"), -1);
    strlist::setValue(list, "missing", "");       // nothing to remove
    // The whole list afterwards: the replaced line stays at index 0, the removed one closes its
    // gap, and the appended one comes last.
    EXPECT_EQ(list, (QStringList{"WIDTH=20", "noequals", "Empty=", "=nameless", "Height=5"}));

    // Names fold ASCII letters only.
    QStringList accents{QString::fromUtf8("Ä=1")};
    EXPECT_EQ(strlist::indexOfName(accents, QString::fromUtf8("ä")), -1);
    // indexOf compares whole lines, ignoring ASCII case, so "ab" does not find "abc".
    EXPECT_EQ(strlist::indexOf(QStringList{"abc", "Def"}, u"DEF"), 1);
    EXPECT_EQ(strlist::indexOf(QStringList{"abc"}, u"ab"), -1);
}

// Items are quoted when they hold a blank, comma, quote or tab, or when one empty item is the
// whole list. Inner quotes are doubled. An empty item among others stays bare, as do "=" and an
// apostrophe.
TEST(StringListUtils, CommaTextWriting)
{
    struct Row { QStringList items; const char* text; };
    const Row rows[] = {
        {{"a", "b", "c"}, "a,b,c"},
        {{"a b", "c"}, "\"a b\",c"},
        {{"x,y"}, "\"x,y\""},
        {{"say \"hi\""}, "\"say \"\"hi\"\"\""},
        {{"tab\there"}, "\"tab\there\""},
        {{""}, "\"\""},                 // one empty item
        {{"a", "", "b"}, "a,,b"},
        {{}, ""},
        {{"name=value", "it's"}, "name=value,it's"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(strlist::commaText(r.items), QString::fromLatin1(r.text)) << r.text;
        // What is written reads back to the same items.
        EXPECT_EQ(strlist::fromCommaText(strlist::commaText(r.items)), r.items) << r.text;
    }
    // With the fourth argument true, a blank no longer forces quotes, so "a b" stays bare and only
    // the item that holds the delimiter is quoted.
    EXPECT_EQ(strlist::delimitedText({"a b", "c;d"}, u';', u'\''), "'a b';'c;d'");
    EXPECT_EQ(strlist::delimitedText({"a b", "c;d"}, u';', u'"', true), "a b;\"c;d\"");
}

TEST(StringListUtils, CommaTextReading)
{
    struct Row { const char* text; QStringList items; };
    // Unquoted items end at blanks as well as commas, and surrounding blanks are dropped. "a,"
    // gives a trailing empty item but "a, " does not. A closing quote ends an item and what
    // follows starts the next one. CR and LF separate items too.
    const Row rows[] = {
        {"a,b,c", {"a", "b", "c"}},
        {"a b c", {"a", "b", "c"}},            // blanks separate too
        {"  a , b  ", {"a", "b"}},
        {"\"a b\",c", {"a b", "c"}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"a,,b", {"a", "", "b"}},
        {",a", {"", "a"}},
        {"a,", {"a", ""}},                      // a delimiter at the end gives an empty item
        {"a, ", {"a"}},
        {"\"open", {"open"}},                   // an unclosed quote runs to the end
        {"\"ab\"cd,e", {"ab", "cd", "e"}},
        {"", {}},
        {"   ", {}},
        {"\"\"", {""}},
        {"a\r\nb", {"a", "b"}},
        // An item quoted whole keeps its commas and blanks; a quote inside an item is a letter.
        {"\"ItemText=Question one, part 2\",preview", {"ItemText=Question one, part 2", "preview"}},
        {"ItemText=\"Question, one\"", {"ItemText=\"Question", "one\""}},
    };
    for (const auto& r : rows)
        EXPECT_EQ(strlist::fromCommaText(QString::fromLatin1(r.text)), r.items) << r.text;

    // A custom delimiter still lets blanks split, so "1.2 beta.3" gives four items.
    EXPECT_EQ(strlist::fromDelimitedText(u"1.2 beta.3", u'.'), (QStringList{"1", "2", "beta", "3"}));
    // With the strict flag, blanks neither split nor get trimmed, so " e" keeps its leading space.
    EXPECT_EQ(strlist::fromDelimitedText(u"a b;\"c;d\"; e", u';', u'"', true), (QStringList{"a b", "c;d", " e"}));
    // A NUL character ends nothing and loops nowhere.
    EXPECT_EQ(strlist::fromCommaText(QStringView(u"a\0b", 3)), (QStringList{"a", "b"}));
}

TEST(StringListUtils, Lines)
{
    // Each line, the last one included, is ended by CRLF unless another line break is given. An
    // empty list gives "".
    EXPECT_EQ(strlist::text({"a", "b"}), "a\r\nb\r\n");
    EXPECT_EQ(strlist::text({"a", "b"}, u"\n"), "a\nb\n");
    EXPECT_EQ(strlist::text({}), "");

    struct Row { const char* text; QStringList lines; };
    // The reader takes CR, LF and CRLF alike. "\n\r\n" is LF then CRLF, so it gives one empty
    // line. A final break adds no empty line, while a lone "\n" is one empty line.
    const Row rows[] = {
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\rb\n\nc", {"a", "b", "", "c"}},
        {"a\n\r\nb", {"a", "", "b"}},
        {"\n", {""}},
        {"", {}},
        {"one", {"one"}},
    };
    for (const auto& r : rows)
        EXPECT_EQ(strlist::fromText(QString::fromLatin1(r.text)), r.lines) << r.text;
}
