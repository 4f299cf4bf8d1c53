// The attribute readers: text of an attribute to a value, with the caller's default.
#include <gtest/gtest.h>

#include "problem/RIRElement.h"

using namespace rir;

// Yes, true, on and 1 count as true in any case and with surrounding spaces. Empty or blank text
// gives the default. Any other text, even "2", is false whatever the default.
TEST(AttributeReaders, BoolWords)
{
    struct Row {
        const char* text;
        bool def;
        bool expected;
    };
    const Row rows[] = {
        {" Yes ", false, true}, {"TRUE", false, true}, {"on", false, true},   {"1", false, true},
        {"no", true, false},    {"0", true, false},    {"false", true, false}, {"maybe", true, false},
        {"", true, true},       {"   ", true, true},   {"", false, false},     {"2", true, false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(AttrToBool(QString::fromUtf8(r.text), r.def), r.expected) << r.text;
}

TEST(AttributeReaders, IntegersAndPercent)
{
    struct Row {
        const char* text;
        int expected;
    };
    const int def = -7;
    // Leading spaces are accepted but trailing ones give the default. A $ prefix reads hex in
    // either case, with the sign before it. Values outside 32 bits give the default, but $FFFFFFFF
    // wraps to -1.
    const Row ints[] = {
        {" 12", 12},  {"12 ", def},   {"$1F", 31},  {"$1f", 31},        {"-$10", -16},         {"+5", 5},
        {"-3", -3},   {"", def},      {"  ", def},  {"1.5", def},       {"abc", def},          {"$", def},
        {"2147483647", 2147483647},   {"2147483648", def}, {"-2147483648", -2147483647 - 1}, {"$FFFFFFFF", -1},
        {"$100000000", def},
    };
    for (const Row& r : ints)
        EXPECT_EQ(AttrToInt(QString::fromUtf8(r.text), def), r.expected) << r.text;

    // One optional trailing % is allowed; a lone %, a % inside the digits or a doubled % gives the
    // default.
    const Row percents[] = {{"40%", 40}, {"40", 40}, {"%", def}, {"4%0", def}, {"40%%", def}, {"", def}};
    for (const Row& r : percents)
        EXPECT_EQ(AttrToPercent(QString::fromUtf8(r.text), def), r.expected) << r.text;
}

TEST(AttributeReaders, Floats)
{
    // Floats are trimmed and need a dot decimal point; a comma anywhere gives the default.
    EXPECT_DOUBLE_EQ(AttrToFloat(QStringLiteral(" 2.5 "), 9), 2.5);
    EXPECT_DOUBLE_EQ(AttrToFloat(QStringLiteral("-1e3"), 9), -1000);
    EXPECT_DOUBLE_EQ(AttrToFloat(QStringLiteral("2,5"), 9), 9);
    EXPECT_DOUBLE_EQ(AttrToFloat(QStringLiteral("1,000"), 9), 9);
    EXPECT_DOUBLE_EQ(AttrToFloat(QStringLiteral(""), 9), 9);
    EXPECT_DOUBLE_EQ(AttrToFloat(QStringLiteral("x"), 9), 9);
}

TEST(AttributeReaders, NameIndexAndDefaults)
{
    const QStringList currencies{QStringLiteral("dollar"), QStringLiteral("pound"), QStringLiteral("euro"),
                                 QStringLiteral("yen")};
    // Matching ignores case but not spaces, so " euro" falls back to the default index 0; an empty
    // list always gives the default.
    EXPECT_EQ(NameIndex(QStringLiteral("EURO"), currencies, 0), 2);
    EXPECT_EQ(NameIndex(QStringLiteral(" euro"), currencies, 0), 0);
    EXPECT_EQ(NameIndex(QStringLiteral("yen"), {}, 5), 5);
    EXPECT_EQ(AttrOrDefault(QString(), QStringLiteral("d")), QStringLiteral("d"));
    // AttrOrDefault falls back only on empty text, not on blank.
    EXPECT_EQ(AttrOrDefault(QStringLiteral(" "), QStringLiteral("d")), QStringLiteral(" "));
}

TEST(AttributeReaders, Colors)
{
    const TColor def = clBlack;
    // Color names match in any case. Numbers, hex with $ or decimal, are read low byte red, so
    // $0000FF and 255 are clRed. toQColor reverses the byte order: 0xCC6633 gives red 0x33 (51),
    // green 0x66 (102), blue 0xCC (204).
    EXPECT_EQ(AttrToColor(QStringLiteral("clRed"), def), clRed);
    EXPECT_EQ(AttrToColor(QStringLiteral("CLRED"), def), clRed);
    EXPECT_EQ(AttrToColor(QStringLiteral("clBtnFace"), def), clBtnFace);
    EXPECT_EQ(AttrToColor(QStringLiteral("$0000FF"), def), clRed);
    EXPECT_EQ(AttrToColor(QStringLiteral("255"), def), clRed);
    EXPECT_EQ(AttrToColor(QStringLiteral("clNoSuch"), def), def);
    EXPECT_EQ(AttrToColor(QString(), clWhite), clWhite);
    EXPECT_EQ(color::toString(clSilver), QStringLiteral("clSilver"));
    EXPECT_EQ(color::toString(TColor(0xCC6633)), QStringLiteral("$00CC6633"));
    EXPECT_EQ(color::toQColor(TColor(0xCC6633)), QColor(51, 102, 204));
}
