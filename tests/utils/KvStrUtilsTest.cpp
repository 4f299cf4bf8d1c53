#include "platform/Exception.h"
#include "platform/Random.h"
#include "utils/KvStrUtils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QTimeZone>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

using namespace rir;

namespace {
const double inf = std::numeric_limits<double>::infinity();
const double NaN = std::numeric_limits<double>::quiet_NaN();
QString q(const char* utf8) { return QString::fromUtf8(utf8); }

// What a reading of a number gives: the bits of its value, or its error message.
template <typename F>
QString outcome(F&& read)
{
    try {
        const double v = read();
        std::uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        return QString::number(bits, 16);
    } catch (const Exception& e) {
        return e.message();
    }
}
} // namespace

TEST(KvStrUtils, ScanNumberText)
{
    struct Row {
        const char* format;
        int width, intDigits, maxDec, minDec;
        bool grouping, exponent;
        int expDigits;
        bool currency, negParens;
    };
    const Row rows[] = {
        {"#", 1, 1, 0, 0, false, false, 0, false, false},
        {"-.###", 5, 0, 3, 3, false, false, 0, false, false},
        {"#,###.##", 8, 4, 2, 2, true, false, 0, false, false},
        {"$#.##", 5, 1, 2, 2, false, false, 0, true, false},
        {"($#.##)", 7, 1, 2, 2, false, false, 0, true, true},
        {"##.##E##", 8, 2, 2, 2, false, true, 2, false, false},
        {"#.##--", 6, 1, 4, 2, false, false, 0, false, false},
        {"#.-", 3, 1, 1, 0, false, false, 0, false, false},
        {"#.", 1, 1, 0, 0, false, false, 0, false, false},  // a point without decimals
        {"", 1, 0, 0, 0, false, false, 0, false, false},
        {"(#", 2, 1, 0, 0, false, false, 0, false, false},  // "(" alone asks for nothing
        {"#e##", 4, 3, 0, 0, false, false, 0, false, false}, // only an upper-case E
        {"#E#.##", 6, 1, 2, 2, false, true, 3, false, false},
        {"#)(", 3, 1, 0, 0, false, false, 0, false, true},   // both parentheses, in any order
        {"#.#.#", 5, 1, 2, 2, false, false, 0, false, false}, // the first point counts
        {"#E#E#", 5, 1, 0, 0, false, true, 2, false, false},  // so does the first E
        {"#.#E#.-E#", 9, 1, 1, 1, false, true, 2, false, false},
        {"$,", 2, 0, 0, 0, true, false, 0, true, false},
    };
    for (const auto& r : rows) {
        const TKvNumberFormat f = ScanNumberText(QString::fromLatin1(r.format));
        SCOPED_TRACE(r.format);
        EXPECT_EQ(f.Width, r.width);
        EXPECT_EQ(f.IntDigits, r.intDigits);
        EXPECT_EQ(f.MaxDecimals, r.maxDec);
        EXPECT_EQ(f.MinDecimals, r.minDec);
        EXPECT_EQ(f.Grouping, r.grouping);
        EXPECT_EQ(f.Exponent, r.exponent);
        EXPECT_EQ(f.ExpDigits, r.expDigits);
        EXPECT_EQ(f.Currency, r.currency);
        EXPECT_EQ(f.NegParens, r.negParens);
        EXPECT_TRUE(f.Parsed);
        EXPECT_FALSE(f.SIGrouping);
        EXPECT_EQ(f.SIChar, u' ');
        EXPECT_FALSE(f.DecimalComma);
    }
}

TEST(KvStrUtils, FormatNumberLike)
{
    struct Row { const char* format; double x; TCurrencyType currency; const char* text; };
    const Row rows[] = {
        {"#,###.##", 1234.5, currDollar, "1,234.50"},
        {"#,###", 1234567.5, currDollar, "1,234,568"},
        {"#,###.##", -1234.5, currDollar, "-1,234.50"},
        {"#.##--", 2.5, currDollar, "2.50"},
        {"#.##--", 2.12345, currDollar, "2.1235"},
        {"-.###", 10, currDollar, "10.000"},
        {"###", 5, currDollar, "  5"},
        {"#####.##", -5, currDollar, "   -5.00"},
        {"$#.##", -5, currDollar, "-$5.00"},
        {"$#.##", 5, currDollar, "$5.00"},
        {"$####.##", -5, currDollar, "  -$5.00"},
        {"($#.##)", -5, currDollar, "$(5.00)"},
        {"($#.##)", 5, currDollar, "$5.00"},
        {"(#.##)", -5, currDollar, "(5.00)"},
        {"($#,###.##)", -1234.5, currDollar, "$(1,234.50)"},
        {"$#.##", 5, currPound, "£5.00"},
        {"$#.##", 5, currEuro, "€5.00"},
        {"$#.##", -5, currYen, "-¥5.00"},
        {"#.##", 2.675, currDollar, "2.68"}, // a decimal half stored below itself
        {"#.##", 1.005, currDollar, "1.01"},
        {"#.##", -2.675, currDollar, "-2.68"},
        {"#.-", 2.0, currDollar, "2"},
        {"#.-", 2.25, currDollar, "2.3"},
        {"#.--", 0.1 + 0.2, currDollar, "0.3"},
        {"#", 0.5, currDollar, "1"},
        {"#", -0.5, currDollar, "-1"},
        {"#", -0.4, currDollar, "0"},        // no "-0"
        {"$#.##", -0.001, currDollar, "$0.00"}, // written as zero: no minus sign, still the currency sign
        {"#", 0, currDollar, "0"},
        // Large numbers keep their digits.
        {"#", 5e13, currDollar, "50000000000000"},
        {"#", 50000000000001, currDollar, "50000000000001"},
        {"#,###.##", 123456789012.34, currDollar, "123,456,789,012.34"},
        {"-.###", 12345678901.234, currDollar, "12345678901.234"},
        {"#", 99999999999999.5, currDollar, "100000000000000"},
        {"#", 1e20, currDollar, "100000000000000000000"},
        {"#,###", 1e21, currDollar, "1,000,000,000,000,000,000,000"},
        {"#", 1e23, currDollar, "100000000000000000000000"},
        // Exponent form.
        {"##.##E##", 12345, currDollar, "12.35E3"},
        {"#.##E##", 12345, currDollar, "1.23E4"},
        {"#.##E##", 0.00012, currDollar, "1.20E-4"},
        {"#.##E##", 0, currDollar, "0.00E0"},
        {"#.##E##", 9.999, currDollar, "1.00E1"},
        {"#.--E#", 1.5e300, currDollar, "1.5E300"},
        {"###.#E#", -12345, currDollar, "-12.3E3"},
        {"#E#", 250, currDollar, "3E2"},
        {"###E#", 12345, currDollar, "123E2"},
        // The largest doubles.
        {"-E#", -1.7976931348623157e308, currDollar, "-2E308"},
        {"#.##E#", 1.7976931348623157e308, currDollar, "1.80E308"},
        {"#.#E#", 1e-322, currDollar, "9.9E-323"}, // a subnormal number holds fewer digits
        {"#.##", 5e-324, currDollar, "0.00"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(FormatNumberLike(QString::fromLatin1(r.format), r.x, r.currency), q(r.text))
            << r.format << " " << r.x;
    // From 10^18 on whole numbers are written with their shortest digits and zeros.
    EXPECT_EQ(FormatNumberLike(u"#", 1.7976931348623157e308), QStringLiteral("17976931348623157") + QString(292, u'0'));
}

TEST(KvStrUtils, WholeNumbersWriteAsTheNumbersJustAboveAndBelowThem)
{
    // A whole number's digits are taken as they stand; a number a little above or below it,
    // rounded by the general path, writes the same under every format with a fixed point.
    const char* const formats[] = {"#", "#,###", "0.00", "#.##", "0", "#,##0.000", "$#,###", "(#,###)", "000000",
                                   "#,###.#", "-.###", "#,###,###.0000"};
    const double wholes[] = {0, 1, 7, 10, 99, 999, 1000, 1001, 65536, 999999, 1234567, 98765432, 4294967296.0,
                             123456789012.0};
    for (const char* format : formats) {
        const TKvNumberFormat record = ScanNumberText(QString::fromLatin1(format));
        const double unit = std::pow(10.0, -std::clamp(record.MaxDecimals, 0, 6));
        for (const double whole : wholes)
            for (const double x : {whole, -whole}) {
                const QString text = FormatNumberByRecord(record, x);
                EXPECT_EQ(text, FormatNumberByRecord(record, x + unit * 0.1)) << format << " " << x;
                if (x != 0) {
                    EXPECT_EQ(text, FormatNumberByRecord(record, x - unit * 0.1)) << format << " " << x;
                }
            }
    }
    EXPECT_EQ(FormatNumberByRecord(ScanNumberText(u"#,###"), 1234567.0), "1,234,567");
    EXPECT_EQ(FormatNumberByRecord(ScanNumberText(u"#"), 9007199254740991.0), "9007199254740991");
}

TEST(KvStrUtils, FormatNumberByRecordSettings)
{
    TKvNumberFormat f = ScanNumberText(u"#,###.##");
    f.SIGrouping = true;
    EXPECT_EQ(FormatNumberByRecord(f, 1234.5), "1 234.50");
    f.SIChar = u'\'';
    EXPECT_EQ(FormatNumberByRecord(f, 1234567.5), "1'234'567.50");
    f.SIChar = u' ';
    f.DecimalComma = true;
    EXPECT_EQ(FormatNumberByRecord(f, 1234.5), "1 234,50");
    // A "." group character is neither the decimal point nor counted as one when padding.
    f.SIChar = u'.';
    EXPECT_EQ(FormatNumberByRecord(f, 1234567.25), "1.234.567,25");
    EXPECT_EQ(FormatNumberByRecord(f, 1234.5), "1.234,50");

    for (double bad : {NaN, inf, -inf}) {
        EXPECT_THROW(FormatNumberLike(u"#.##", bad), EInvalidOp);
        EXPECT_THROW(FormatNumberLike(u"#.#E#", bad), EInvalidOp);
    }
    // A format that asks for absurdly many places is bounded.
    const QString wide = QStringLiteral("#.") + QString(100000, u'#');
    EXPECT_EQ(FormatNumberLike(wide, 1.5).size(), 2 + MaxFormatDigits);
    EXPECT_EQ(FormatNumberLike(QString(100000, u'#'), 1.5).size(), MaxFormatDigits);
}

TEST(KvStrUtils, TrimZerosAndFixExponent)
{
    EXPECT_EQ(TrimZeros(u"2.5000"_qs, ScanNumberText(u"#.##--")), "2.50");
    EXPECT_EQ(TrimZeros(u"2.000"_qs, ScanNumberText(u"#.---")), "2");
    EXPECT_EQ(TrimZeros(u"2.500"_qs, ScanNumberText(u"#.###")), "2.500");
    EXPECT_EQ(FixExponent(u"1.235E+04"_qs, ScanNumberText(u"##.##E##"), 12345), "12.35E3");
    EXPECT_EQ(FixExponent(u"1.5E-07"_qs, ScanNumberText(u"#.#E#"), 1.5e-7), "1.5E-7");
    EXPECT_EQ(FixExponent(u"-1.50E+02"_qs, ScanNumberText(u"#.##E#"), -150), "-1.50E2");
}

TEST(KvStrUtils, NudgeAway)
{
    EXPECT_EQ(NudgeAway(1.0), 1.0 + 1e-14);
    EXPECT_EQ(NudgeAway(-1.0), -1.0 - 1e-14);
    EXPECT_EQ(NudgeAway(0.0), 0.0);
    EXPECT_EQ(NudgeAway(5e13), 5e13 + 1);
    // Before rounding to whole numbers the push is at most a thousandth.
    EXPECT_EQ(NudgeAway(5e13, 0), 5e13 + 0.001);
    EXPECT_EQ(NudgeAway(2.675, 2), 2.675 + 1e-13);
    EXPECT_THROW(NudgeAway(1.7976931348623157e308), EOverflow);
    EXPECT_THROW(NudgeAway(NaN), EInvalidOp);
    EXPECT_THROW(NudgeAway(inf, 2), EInvalidOp);
}

TEST(KvStrUtils, ParseNumberText)
{
    struct Row { const char* text; TCurrencyType currency; double value; };
    const Row rows[] = {
        {"@CNUM{1,234.5}", currDollar, 1234.5},
        {"(12)", currDollar, -12},
        {"3,142", currDollar, 3142},      // every comma goes, a decimal comma too
        {"INF", currDollar, inf},
        {"-INF", currDollar, -inf},
        {"$5.00", currDollar, 5},
        {"-$5.00", currDollar, -5},
        {"$(5.00)", currDollar, -5},
        {"£5", currPound, 5},
        {"€1 234.5", currEuro, 1234.5},
        {"  7 ", currDollar, 7},
        {"1e3", currDollar, 1000},
        {"-.5", currDollar, -0.5},
        {"1 234 567", currDollar, 1234567},
        {"@CNUM{(5)}", currDollar, -5},
    };
    for (const auto& r : rows)
        EXPECT_EQ(ParseNumberText(q(r.text), r.currency), r.value) << r.text;

    struct Bad { const char* text; TCurrencyType currency; const char* shown; };
    const Bad bad[] = {
        {"()", currDollar, "()"},
        {"inf", currDollar, "inf"},
        {"", currDollar, ""},
        {"abc", currDollar, "abc"},
        {"£5", currDollar, "£5"},
        {"((5))", currDollar, "(5)"},
        {"1e400", currDollar, "1e400"},
        {"@CNUM{1}}", currDollar, "@CNUM{1}}"},
        {"@cnum{1}", currDollar, "@cnum{1}"},
        {"1.2.3", currDollar, "1.2.3"},
    };
    for (const auto& b : bad) {
        try {
            ParseNumberText(q(b.text), b.currency);
            ADD_FAILURE() << b.text;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.message(), u'\'' + q(b.shown) + "' is not a valid floating point value");
        }
    }
}

TEST(KvStrUtils, PlainDecimalsReadAsTheGeneralReadingDoes)
{
    // Plain decimals take a shortcut; every text here reads (or fails) exactly as the general
    // reading gives it, to the bit, with the same message.
    const QString sixtyFour = QString(63, u'9') + u'8';
    const QString tiny = QStringLiteral("0.") + QString(61, u'0') + u'1';
    const QString texts[] = {
        "0", "007", "12", "12.5", "12.", ".5", "0.1", "0.30000000000000004", "9007199254740993",
        "123456789012345678901234567890", "0.000000000000000000000000000000000000001", sixtyFour, tiny,
        sixtyFour + u'7', tiny + u'1', "1" + QString(400, u'0'), "0." + QString(400, u'0') + u'1',
        ".", "", "..5", "1..2", "1.2.3", "5.5.", "-5", "+5", "-.5", "1e5", "1E-5", "2.2250738585072014e-308",
        "1e400", "1,000", "1 000", " 12", "12\t", "$5", "£5", "(5)", "INF", "@CNUM{5}", q("\u0663"), q("\uFF11\uFF12"),
        "1x", "0x10", "nan",
        // Either side of the 15 digits that are read as a whole number and one division.
        "999999999999999", "9999999999999999", "0.123456789012345", "0.1234567890123456", "1234567.89012345",
        "123456789012345.", ".000000000000005", "00000000000000000001", "0.7", "2.675", "1.005", "4.35", "0.0",
        "000.000",
    };
    for (const QString& text : texts) {
        for (TCurrencyType currency : {currDollar, currPound}) {
            const QString fast = outcome([&] { return ParseNumberText(text, currency); });
            const QString general = outcome([&] { return detail::ParseNumberTextGeneral(text, currency); });
            EXPECT_EQ(fast, general) << qPrintable(text);
        }
    }
}

TEST(KvStrUtils, WrittenNumbersReadBack)
{
    // What a format writes reads back as the rounded number, and writing that again gives the
    // same text.
    const char* formats[] = {"#", "#.##", "#,###.##", "$#.##", "($#,###.###)", "-.###", "#.##--", "##.##E##", "#.###E#"};
    Random::instance().seed(11);
    for (const char* format : formats) {
        const QString f = QString::fromLatin1(format);
        for (int i = 0; i < 300; ++i) {
            const double x = (Random::instance().uniform01() - 0.5) * std::pow(10.0, double(Random::instance().uniformIndex(30)) - 10);
            const QString text = FormatNumberLike(f, x);
            const double back = ParseNumberText(text);
            EXPECT_EQ(FormatNumberLike(f, back), text) << format << " " << x;
        }
    }
    // The longest texts the formats write read back too.
    const QString longest = QStringLiteral("$#,###.") + QString(MaxFormatDigits, u'#');
    for (double x : {2.3e183, -1.7976931348623157e308, 1e-300}) {
        const QString text = FormatNumberLike(longest, x);
        EXPECT_EQ(FormatNumberLike(longest, ParseNumberText(text)), text) << x;
    }
    // Numbers with no more decimals than the format shows come back exactly.
    for (int k = -2000; k <= 2000; k += 7) {
        const double x = k / 100.0;
        EXPECT_EQ(ParseNumberText(FormatNumberLike(u"#,###.##", x)), x) << x;
        EXPECT_EQ(ParseNumberText(FormatNumberLike(u"($#.##)", x)), x) << x;
    }
}

TEST(KvStrUtils, FormatSignificant)
{
    struct Row { int count; double x; std::string text; };
    const Row rows[] = {
        {2, 12345, "12000"},
        {2, 9.96, "10"},
        {3, 0.0123456, "0.0123"},
        {4, 2.5, "2.5"},
        {4, 1.0 / 3.0, "0.3333"},
        {4, 12345.6, "12350"},
        {3, 1234.5, "1230"},
        {3, 0.0001234, "0.000123"},
        {3, 0, "0"},
        {1, 0, "0"},
        {2, -12345, "-12000"},
        {3, -0.0123456, "-0.0123"},
        {2, 0.0999, "0.1"},
        {1, 25, "20"},  // halves to even above the point
        {1, 35, "40"},
        {6, 1.5, "1.5"},
        {3, 1e25, "10000000000000000000000000"},
        {3, 5e-324, "0." + std::string(323, '0') + "494"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(FormatSignificant(r.count, r.x), QString::fromStdString(r.text)) << r.count << " " << r.x;
    EXPECT_EQ(FormatSignificant(3, NaN), "");
    EXPECT_THROW(FormatSignificant(3, inf), EInvalidOp);
    EXPECT_THROW(FormatSignificant(0, 1.0), Exception);
}

TEST(KvStrUtils, EscapeUnquoteStartsWith)
{
    struct Row { const char* in; const char* out; };
    const Row escapes[] = {
        {"~a<b", "&lognot;a&lt;b"},
        {"&TILDE;x", "&lognot;x"},
        {"a&Hyphen;b", "a-b"},
        {"&lbrace;1&RBRACE;", "{1}"},
        {"it\\'s", "it's"},
        {"say \\\"hi\\\"", "say \"hi\""},
        {"[x]>y", "&lbracket;x&rbracket;&gt;y"},
        {"&amp; stays", "&amp; stays"},
        {"", ""},
    };
    for (const auto& r : escapes)
        EXPECT_EQ(EscapeMarkupText(q(r.in)), q(r.out)) << r.in;

    const Row unquotes[] = {
        {"'it''s'", "it's"},
        {"\"\"", ""},
        {"''", ""},
        {"\"a\"\"b\"", "a\"b"},
        {"\"abc\"def", "abc"},
        {"\"abc", "abc"},
        {"'", ""},
        {"plain 'x'", "plain 'x'"},
        {"", ""},
    };
    for (const auto& r : unquotes)
        EXPECT_EQ(UnquoteText(q(r.in)), q(r.out)) << r.in;

    EXPECT_TRUE(StartsWithText(u"Hello", u"hE"));
    EXPECT_TRUE(StartsWithText(u"x", u""));
    EXPECT_FALSE(StartsWithText(u"he", u"hello"));
    EXPECT_FALSE(StartsWithText(q("Ärger"), q("ä"))); // ASCII letters only
    EXPECT_EQ(IfThenStr(true, "a", "b"), "a");
    EXPECT_EQ(IfThenStr(false, "a", "b"), "b");
}

TEST(KvStrUtils, UrlEncodeAndParameters)
{
    EXPECT_EQ(UrlEncode(u"a b-c"), "a%20b%2Dc");
    EXPECT_EQ(UrlEncode(u"Zz09"), "Zz09");
    EXPECT_EQ(UrlEncode(q("é&=")), "%C3%A9%26%3D");
    EXPECT_EQ(UrlEncode(u""), "");

    struct Row { const char* url; const char* name; const char* value; const char* result; };
    const Row urls[] = {
        {"a.htm?x=1&y=2", "x", "5", "a.htm?x=5&y=2"},
        {"a.htm", "x", "5", "a.htm?x=5"},
        {"a.htm?y=2", "x", "5", "a.htm?y=2&x=5"},
        {"a.htm?y=2&x=1", "x", "5", "a.htm?y=2&x=5"},
        {"a.htm?y=2&x=1&z=3", "x", "", "a.htm?y=2&x=&z=3"},
        // Only a whole parameter name matches.
        {"a.htm?starttime=5", "time", "12", "a.htm?starttime=5&time=12"},
        {"a.htm?xx=1&x=2", "x", "9", "a.htm?xx=1&x=9"},
        {"a.htm?y=x=1", "x", "9", "a.htm?y=x=1&x=9"},
        {"x=1.htm?y=2", "x", "9", "x=1.htm?y=2&x=9"},   // nothing before "?" is a parameter
        {"a.htm?X=1", "x", "2", "a.htm?X=1&x=2"},       // names are case-sensitive
    };
    for (const auto& r : urls)
        EXPECT_EQ(SetUrlParam(q(r.url), q(r.name), q(r.value)), q(r.result)) << r.url << " " << r.name;

    const Row queries[] = {
        {"uid=7&starttime=5", "time", "12", "uid=7&starttime=5&time=12"},
        {"time=1&uid=7", "time", "12", "time=12&uid=7"},
        {"uid=7&time=1", "time", "12", "uid=7&time=12"},
        {"", "a", "1", "&a=1"},
        {"a=1&b=2", "b", "x&y", "a=1&b=x&y"},  // not encoded here
        {"mytime=3&time=4", "time", "5", "mytime=3&time=5"},
    };
    for (const auto& r : queries)
        EXPECT_EQ(SetQueryParam(q(r.url), q(r.name), q(r.value)), q(r.result)) << r.url << " " << r.name;
}

TEST(KvStrUtils, TimesAndDurations)
{
    EXPECT_EQ(DateTimeToUtcText(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9), QTimeZone::utc())), "2024-03-05T14:07:09Z");
    EXPECT_EQ(DateTimeToUtcText(QDateTime(QDate(2024, 3, 5), QTime(16, 7, 9), QTimeZone(7200))), "2024-03-05T14:07:09Z");
    EXPECT_EQ(DateTimeToUtcText(QDateTime(QDate(2024, 1, 1), QTime(1, 0, 0), QTimeZone(-5 * 3600))), "2024-01-01T06:00:00Z");
    EXPECT_EQ(DateTimeToUtcText(QDateTime()), "");
    const QDateTime now = QDateTime::currentDateTime();
    EXPECT_EQ(DateTimeToUtcText(now), now.toUTC().toString(u"yyyy-MM-ddTHH:mm:ssZ"));

    struct Row { std::int64_t seconds; const char* text; };
    const Row rows[] = {{3725, "01:02:05"}, {0, "00:00:00"}, {90061, "25:01:01"}, {360000, "100:00:00"}, {59, "00:00:59"}};
    for (const auto& r : rows)
        EXPECT_EQ(FormatDuration(r.seconds), r.text) << r.seconds;
}

TEST(KvStrUtils, Rectangles)
{
    QRect r;
    r.setCoords(10, 20, 110, 220); // left, top, right, bottom
    EXPECT_EQ(RectToText(r), "20,10,220,110");
    EXPECT_EQ(TextToRect(u"20,10,220,110"), r);
    EXPECT_EQ(TextToRect(u" -1, 2 ,3,4"), QRect(QPoint(2, -1), QPoint(4, 3)));

    struct Bad { const char* text; const char* message; };
    const Bad bad[] = {
        {"1,2,3", "Rectangle string needs four comma delimitted integers."},
        {"1,2,3,4,5", "Rectangle string needs four comma delimitted integers."},
        {"", "Rectangle string needs four comma delimitted integers."},
        {"1,2,x,4", "Invalid integer inside rectangle string."},
        {"1,2,3,99999999999", "Invalid integer inside rectangle string."},
        {"1,2,3.5,4", "Invalid integer inside rectangle string."},
    };
    for (const auto& b : bad) {
        try {
            TextToRect(q(b.text));
            ADD_FAILURE() << b.text;
        } catch (const Exception& e) {
            EXPECT_EQ(e.message(), q(b.message)) << b.text;
        }
    }
}

TEST(KvStrUtils, Versions)
{
    struct Row { const char* text; std::array<int, 4> parts; };
    const Row rows[] = {
        {"1.2.3.4", {1, 2, 3, 4}}, {"10.0", {10, 0, 0, 0}}, {"1.x.3", {1, 0, 3, 0}},
        {"2 5", {2, 5, 0, 0}},     {"", {0, 0, 0, 0}},      {"1.2.3.4.5", {1, 2, 3, 4}},
    };
    for (const auto& r : rows)
        EXPECT_EQ(ParseVersion(q(r.text)), r.parts) << r.text;
    EXPECT_EQ(CompareVersions(u"1.2", u"1.10"), -1);
    EXPECT_EQ(CompareVersions(u"2.0.0.0", u"2"), 0);
    EXPECT_EQ(CompareVersions(u"3.1", u"3.0.9"), 1);
}

TEST(KvStrUtils, ScratchFolder)
{
    const QString a = CreateScratchFolder(QStringLiteral("KORV"));
    const QString b = CreateScratchFolder(QStringLiteral("KORV"));
    EXPECT_NE(a, b);
    for (const QString& path : {a, b}) {
        const QFileInfo info(path);
        EXPECT_TRUE(info.isDir()) << path.toStdString();
        EXPECT_TRUE(info.fileName().startsWith(u"KORV"));
        EXPECT_EQ(QDir(info.absolutePath()).canonicalPath(), QDir(QDir::tempPath()).canonicalPath());
        QDir(path).removeRecursively();
    }
    // A prefix cannot lead out of the temporary folder.
    const QString c = CreateScratchFolder(QStringLiteral("../../x/"));
    EXPECT_EQ(QDir(QFileInfo(c).absolutePath()).canonicalPath(), QDir(QDir::tempPath()).canonicalPath());
    QDir(c).removeRecursively();

    const QByteArray saved = qgetenv("TMPDIR");
    qputenv("TMPDIR", "/nonexistent-rir-folder/deeper");
    try {
        CreateScratchFolder(QStringLiteral("KORV"));
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_TRUE(e.message().startsWith(u"Could not create a scratch folder at /nonexistent-rir-folder/deeper"))
            << e.what();
    }
    if (saved.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", saved);
}

TEST(KvStrUtils, Permutations)
{
    std::uint8_t bytes[4] = {9, 9, 9, 9};
    InitPermutation(bytes, 2, 1);
    EXPECT_EQ(std::vector<int>(bytes, bytes + 4), (std::vector<int>{1, 2, 3, 9}));
    std::vector<std::vector<int>> seen{{1, 2, 3}};
    while (NextPermutation(bytes, 2))
        seen.push_back({bytes[0], bytes[1], bytes[2]});
    EXPECT_EQ(seen, (std::vector<std::vector<int>>{{1, 2, 3}, {1, 3, 2}, {2, 1, 3}, {2, 3, 1}, {3, 1, 2}, {3, 2, 1}}));
    // After the last permutation the array stays as it is.
    EXPECT_EQ(std::vector<int>(bytes, bytes + 4), (std::vector<int>{3, 2, 1, 9}));

    std::uint8_t one[1] = {5};
    EXPECT_FALSE(NextPermutation(one, 0));
    EXPECT_THROW(InitPermutation(bytes, 2, 254), ERangeError);
    EXPECT_THROW(InitPermutation(bytes, 4, 0), ERangeError);
    EXPECT_THROW(NextPermutation(bytes, 4), ERangeError);
}

TEST(KvStrUtils, FixedFormatSettings)
{
    const TFormatSettings& s = FixedFormatSettings();
    EXPECT_EQ(s.CurrencyString, "$");
    EXPECT_EQ(s.ThousandSeparator, u',');
    EXPECT_EQ(s.DecimalSeparator, u'.');
    EXPECT_EQ(s.ShortDateFormat, "M/d/yyyy");
    EXPECT_EQ(s.LongDateFormat, "dddd, MMMM dd, yyyy");
    EXPECT_EQ(s.ShortTimeFormat, "h:mm AMPM");
    EXPECT_EQ(s.LongTimeFormat, "h:mm:ss AMPM");
    EXPECT_EQ(s.CurrencyDecimals, 2);
    EXPECT_EQ(s.ListSeparator, u',');

    const QLocale savedLocale;
    const std::string savedNumeric = std::setlocale(LC_NUMERIC, nullptr);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    SetFixedFormatSettings();
    EXPECT_EQ(QLocale().decimalPoint(), ".");
    EXPECT_EQ(QLocale().groupSeparator(), ",");
    EXPECT_STREQ(std::localeconv()->decimal_point, ".");
    QLocale::setDefault(savedLocale);
    std::setlocale(LC_NUMERIC, savedNumeric.c_str());
}
