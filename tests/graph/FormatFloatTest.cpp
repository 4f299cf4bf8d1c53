// Picture formats of axis and cursor values.
#include "graph/FormatFloat.h"

#include <gtest/gtest.h>
#include <limits>

using namespace rir;

TEST(FormatFloat, PictureFormats)
{
    // One picture format, a value and the text it must produce.
    struct Row {
        const char* format;
        double value;
        const char* text;
    } rows[] = {
        {"##0.##", 2.5, "2.5"},
        {"##0.##", 3, "3"},
        {"##0.##", -8, "-8"},
        {"##0.##", 0, "0"},
        {"##0.##", 0.125, "0.13"}, // half away from zero
        {"##0.##", -0.125, "-0.13"},
        {"##0.##", -0.001, "0"}, // no minus on a zero
        {"##0.##", 1234567.891, "1234567.89"},
        {"##0.##", 1e12, "1000000000000"},
        {"0.00", 3, "3.00"},
        {"0.0#", 3.14159, "3.14"},
        {"0.0#", 3.1, "3.1"},
        {"#.##", 0.5, ".5"},
        {"000", 7, "007"},
        {"#,##0.00", 1234567.5, "1,234,567.50"},
        {"#,##0", 999, "999"},
        {"$#,##0.00", -1234.5, "-$1,234.50"},
        {"0.00 'cm'", 2, "2.00 cm"},
        {"0%", 45, "45%"},
        {"0.0;(0.0)", -2.25, "(2.3)"},
        {"0.0;(0.0);'zero'", 0.01, "zero"},
        {"0.0;;'none'", 0, "none"},
        {"0.00E+00", 12345, "1.23E+04"},
        {"0.00E-00", 0.00012345, "1.23E-04"},
        {"0.0E+0", 9.96, "1.0E+1"},
        {"0.###e-0", 1500, "1.5e3"},
        {"", 0.1, "0.1"},
        {"abc", 5, "abc"},
    };
    // The format and the value go into each failure message, so a failing row can be found in the
    // table.
    for (const Row& r : rows)
        EXPECT_EQ(FormatFloat(QString::fromUtf8(r.format), r.value), QString::fromUtf8(r.text))
            << r.format << " " << r.value;
}

TEST(FormatFloat, BadValuesAndFormats)
{
    // Non-finite values give fixed words whatever the picture asks for.
    EXPECT_EQ(FormatFloat(u"0.0", std::numeric_limits<double>::quiet_NaN()), "NAN");
    EXPECT_EQ(FormatFloat(u"0.0", std::numeric_limits<double>::infinity()), "INF");
    EXPECT_EQ(FormatFloat(u"0.0", -std::numeric_limits<double>::infinity()), "-INF");
    // 1e308 in full, and a format asking for hundreds of decimals is cut to 30.
    EXPECT_EQ(FormatFloat(u"0", 1e308).size(), 309);
    // "0." with 500 zeros gives "1", the point and 30 zeros: 1 + 1 + 30 = 32 characters.
    EXPECT_EQ(FormatFloat(QStringLiteral("0.") + QString(500, u'0'), 1).size(), 32);
    EXPECT_EQ(FormatFloat(u"0.00E+00", 1e308), "1.00E+308");
    // 5e-324 is the smallest positive subnormal double, whose exact value rounds to 4.94 with an
    // exponent of three digits.
    EXPECT_EQ(FormatFloat(u"0.00E+00", 5e-324), "4.94E-324");
    // A quote with no closing quote takes the rest of the format as literal text.
    EXPECT_EQ(FormatFloat(u"'unclosed", 1), "unclosed");
    // A format of 2^20 '#' characters still formats 12 without padding.
    EXPECT_EQ(FormatFloat(QString(1 << 20, u'#'), 12), "12");
}
