#include "utils/KvNumberScanner.h"

#include <gtest/gtest.h>

using namespace rir;

TEST(TextToNumber, Table)
{
    struct Case {
        const char16_t* text;
        int flags;
        bool number;
        double value;
    };
    const Case cases[] = {
        {u"1,234.5", ttnAllowComma, true, 1234.5},
        {u"1,234,567", ttnAllowComma, true, 1234567},
        {u"1,2345", ttnAllowComma, false, 0},
        {u"12345,678", ttnAllowComma, false, 0},
        {u"1,234", 0, false, 0},
        {u"(12)", ttnAllowNegParens, true, -12},
        {u"(12", ttnAllowNegParens, true, 12},
        {u"$5", ttnAllowCurrency, true, 5},
        {u"$", ttnAllowCurrency, true, 0},
        {u"$5", 0, false, 0},
        {u"-5", 0, false, 0},
        {u"-5", ttnAllowMinus, true, -5},
        {u"--5", ttnAllowMinus, false, 0},
        {u".5", 0, false, 0},
        {u".5", ttnAllowLeadingPoint, true, 0.5},
        {u"3.25", 0, true, 3.25},
        {u"3.2.5", 0, false, 0},
        {u" 5", 0, false, 0},
        {u"5 ", 0, false, 0},
        {u"", 0, false, 0},
        {u"12 345", ttnAllowComma | ttnSIComma, true, 12345},
        {u"12,345", ttnAllowComma | ttnSIComma, false, 0},
        // A decimal comma number has its real value.
        {u"1,5", ttnDecimalComma, true, 1.5},
        {u"-0,25", ttnDecimalComma | ttnAllowMinus, true, -0.25},
        {u"12 345,5", ttnAllowComma | ttnSIComma | ttnDecimalComma, true, 12345.5},
        {u"1,234", ttnAllowComma | ttnDecimalComma, true, 1.234},
        {u"-$(1,234.50)", ttnAllowComma | ttnAllowCurrency | ttnAllowMinus | ttnAllowNegParens, false, 0},
        {u"$(1,234.50)", ttnAllowComma | ttnAllowCurrency | ttnAllowNegParens, true, -1234.5},
    };
    for (const Case& c : cases) {
        double v = 99;
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(TextToNumber(text, v, ecDollar, c.flags), c.number) << text.toStdString();
        if (c.number) {
            EXPECT_DOUBLE_EQ(v, c.value) << text.toStdString();
        }
    }
    double v = 0;
    EXPECT_TRUE(TextToNumber(QString::fromUtf16(u"\u20AC7"), v, ecEuro, ttnAllowCurrency));
    EXPECT_EQ(v, 7);
    EXPECT_FALSE(TextToNumber(QString::fromUtf16(u"\u20AC7"), v, ecDollar, ttnAllowCurrency));
}
