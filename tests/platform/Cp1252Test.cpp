#include "platform/Cp1252.h"

#include <gtest/gtest.h>

using namespace rir;

TEST(Cp1252, Table)
{
    struct Row { std::uint8_t byte; char16_t unicode; };
    const Row rows[] = {
        {0x41, u'A'}, {0x00, 0x0000}, {0x7F, 0x007F},
        {0x80, 0x20AC}, {0x82, 0x201A}, {0x85, 0x2026}, {0x8A, 0x0160}, {0x8C, 0x0152},
        {0x91, 0x2018}, {0x93, 0x201C}, {0x96, 0x2013}, {0x97, 0x2014}, {0x99, 0x2122}, {0x9F, 0x0178},
        // Undefined in the code page: the same code point.
        {0x81, 0x0081}, {0x8D, 0x008D}, {0x8F, 0x008F}, {0x90, 0x0090}, {0x9D, 0x009D},
        {0xA0, 0x00A0}, {0xA3, 0x00A3}, {0xA5, 0x00A5}, {0xE9, 0x00E9}, {0xFF, 0x00FF},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(cp1252::toUnicode(r.byte), r.unicode) << int(r.byte);
        EXPECT_EQ(cp1252::fromUnicode(r.unicode), r.byte) << int(r.byte);
    }
    // Every byte survives a round trip.
    QByteArray all(256, Qt::Uninitialized);
    for (int i = 0; i < 256; ++i)
        all[i] = char(i);
    EXPECT_EQ(cp1252::encode(cp1252::decode(all)), all);

    // Latin-1 controls that Windows maps elsewhere and characters outside the page have no byte.
    for (char16_t c : {char16_t(0x0080), char16_t(0x0099), char16_t(0x0100), char16_t(0x4E2D)})
        EXPECT_FALSE(cp1252::fromUnicode(c).has_value()) << int(c);
    EXPECT_EQ(cp1252::encode(QString::fromUtf8("a€中")), QByteArray("a\x80?"));
    EXPECT_EQ(cp1252::encode(QString::fromUtf8("中"), '_'), QByteArray("_"));
    EXPECT_EQ(cp1252::decode(QByteArray("\x80\xA3\xA5$")), QString::fromUtf8("€£¥$"));
}
