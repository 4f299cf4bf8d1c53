/*
 * Checks the number texts: the general form keeps 15 significant digits and switches to an E
 * exponent from 1E15 up and below 1E-4. Fixed decimals, whole numbers and strict decimal parsing
 * are checked too, all regardless of the C locale.
 */
#include "platform/NumberText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

using namespace rir::numtext;

TEST(NumberText, GeneralForm)
{
    struct Row { double x; const char* text; };
    // -0.0 prints with no sign. 0.1 + 0.2 is just above 0.3 as a double, yet prints 0.3 because
    // only 15 digits are kept.
    const Row rows[] = {
        {0.0, "0"}, {-0.0, "0"}, {1.0, "1"}, {-2.5, "-2.5"}, {0.1, "0.1"},
        {1.0 / 3.0, "0.333333333333333"}, {123456789012345.0, "123456789012345"},
        {1e15, "1E15"}, {1e20, "1E20"}, {1.5e-7, "1.5E-7"}, {0.0001, "0.0001"},
        {0.00001, "1E-5"}, {2.675, "2.675"}, {0.1 + 0.2, "0.3"},
        {std::numeric_limits<double>::infinity(), "INF"},
        {-std::numeric_limits<double>::infinity(), "-INF"},
        {std::nan(""), "NAN"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(formatGeneral(r.x), QString::fromLatin1(r.text)) << r.x;
}

TEST(NumberText, WholeNumbersOnEitherSideOfTheSharedTexts)
{
    // The small whole numbers share static texts; each reads as the number, ends in a null,
    // and a change to one copy leaves the next one alone.
    for (std::int64_t x : {std::int64_t(-1025), std::int64_t(-1), std::int64_t(0), std::int64_t(7), std::int64_t(10),
                           std::int64_t(99), std::int64_t(100), std::int64_t(999), std::int64_t(1000),
                           std::int64_t(1023), std::int64_t(1024), std::int64_t(123456789012),
                           std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()}) {
        const QString text = formatInt(x);
        EXPECT_EQ(text, QString::fromStdString(std::to_string(x))) << x;
        // The text must end in a null right after its last character.
        EXPECT_EQ(text.utf16()[text.size()], 0) << x;
        // Writing into a copy must detach it, so the next call still gets the unchanged shared
        // text.
        QString changed = formatInt(x);
        changed += u'!';
        changed[0] = u'#';
        EXPECT_EQ(formatInt(x), text) << x;
    }
    for (std::int64_t x = 0; x < 2048; ++x)
        ASSERT_EQ(formatInt(x).toLongLong(), x);
}

TEST(NumberText, FixedAndParse)
{
    EXPECT_EQ(formatFixed(2.5, 2), "2.50");
    // -0.001 rounds to zero at 2 places and loses its minus sign.
    EXPECT_EQ(formatFixed(-0.001, 2), "0.00");
    EXPECT_EQ(formatFixed(1234.5678, 0), "1235");
    EXPECT_EQ(formatInt(-42), "-42");

    EXPECT_EQ(parseDouble(u" 3.25 "), 3.25);
    EXPECT_EQ(parseDouble(u"-1e3"), -1000.0);
    EXPECT_EQ(parseDouble(u".5"), 0.5);
    EXPECT_EQ(parseDouble(u"+7."), 7.0);
    // Only plain decimal text parses. No comma, no inf or nan words, no hex, no bare exponent or
    // lone point, and 1e400, which would overflow, is refused rather than giving infinity.
    for (const char16_t* bad : {u"", u"abc", u"1,5", u"inf", u"nan", u"0x10", u"1e", u"1e400", u"--1", u"."})
        EXPECT_FALSE(parseDouble(bad).has_value()) << QString::fromUtf16(bad).toStdString();
    // Underflow gives zero, unlike the overflow of 1e400.
    EXPECT_EQ(parseDouble(u"1e-400"), 0.0);
    // Exponents beyond any integer type: too large is out of range, too small is zero.
    for (const char16_t* huge : {u"5E99999999999999999999", u"-5E99999999999999999999", u"0.0005e+99999999999999999999",
                                 u"123456789E9223372036854775807"})
        EXPECT_FALSE(parseDouble(huge).has_value()) << QString::fromUtf16(huge).toStdString();
    for (const char16_t* tiny : {u"5E-99999999999999999999", u"-5e-99999999999999999999", u"123456789E-9223372036854775808"})
        EXPECT_EQ(parseDouble(tiny), 0.0) << QString::fromUtf16(tiny).toStdString();
    // The lowest int64 parses although its magnitude exceeds the maximum by one.
    EXPECT_EQ(parseInt(u"-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
    EXPECT_FALSE(parseInt(u"9223372036854775808").has_value());
}

TEST(NumberText, IgnoresTheProcessLocale)
{
    const char* old = std::setlocale(LC_ALL, nullptr);
    const std::string saved = old ? old : "C";
    // Without a German locale only the numeric category changes, to C.UTF-8, so the comma decimal
    // separator may go untested.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "de_DE"))
        std::setlocale(LC_NUMERIC, "C.UTF-8");
    EXPECT_EQ(formatGeneral(1234.5), "1234.5");
    EXPECT_EQ(formatFixed(0.25, 3), "0.250");
    EXPECT_EQ(parseDouble(u"1.5"), 1.5);
    std::setlocale(LC_ALL, saved.c_str());
}
