#include "platform/fonts/FakeFontEngine.h"
#include "platform/fonts/FontFaces.h"
#include "platform/fonts/QtFontEngine.h"

#include <QFontInfo>
#include <algorithm>
#include <vector>
#include <QRawFont>
#include <gtest/gtest.h>

using namespace rir;

TEST(Font, PixelSizeAt96DpiRoundsLikeTheClassicScaling)
{
    const std::pair<int, int> table[] = {{20, 27}, {13, 17}, {8, 11}, {10, 13}, {14, 19}, {21, 28}, {24, 32}, {1, 1}};
    for (auto [pt, px] : table)
        EXPECT_EQ(Font("Times New Roman", pt).pixelSize(), px) << pt;
    Font printer("Times New Roman", 20);
    printer.setPixelsPerInch(600);
    EXPECT_EQ(printer.pixelSize(), 167);
}

TEST(Font, NonsenseSizesFromDocumentsStayBounded)
{
    const std::pair<int, int> table[] = {{0, 1}, {-10, 13}, {999999999, Font::MaxPixelSize},
        {-2147483647 - 1, Font::MaxPixelSize}, {1500, Font::MaxPixelSize}};
    for (auto [pt, px] : table)
        EXPECT_EQ(Font("Arial", pt).pixelSize(), px) << pt;
}

TEST(FontFaces, LogicalFacesResolveToInstalledFamilies)
{
    EXPECT_EQ(fontfaces::resolveFamily(u"Times New Roman"), "Liberation Serif");
    EXPECT_EQ(fontfaces::resolveFamily(u"times new roman"), "Liberation Serif");
    EXPECT_EQ(fontfaces::resolveFamily(u"Arial"), "Liberation Sans");
    EXPECT_EQ(fontfaces::resolveFamily(u"MS Sans Serif"), "Liberation Sans");
    EXPECT_EQ(fontfaces::resolveFamily(u"Lucida Sans Unicode"), "DejaVu Sans");
    EXPECT_EQ(fontfaces::resolveFamily(u"Symbol"), "STIXGeneral");
    EXPECT_EQ(fontfaces::resolveFamily(u"Courier New"), "Liberation Mono");
    EXPECT_EQ(fontfaces::resolveFamily(u"Some Other Face"), "Some Other Face");
}

TEST(FontFaces, SymbolBytesMapToTheirGlyphs)
{
    const std::pair<unsigned char, char16_t> table[] = {
        {0x61, 0x03B1}, {0x67, 0x03B3}, {0x6D, 0x03BC}, {0x44, 0x0394}, {0xA3, 0x2264}, {0xB3, 0x2265},
        {0xB9, 0x2260}, {0xA5, 0x221E}, {0xC7, 0x2229}, {0xCD, 0x2286}, {0xE1, 0x27E8}, {0xF1, 0x27E9},
        {0xF3, 0x2320}, {0xF5, 0x2321}, {0xE5, 0x2211}, {0xA2, 0x2032}, {0x2D, 0x2212}, {0x2F, 0x002F},
        {0x40, 0x2245}, {0xD7, 0x22C5}, {0x2A, 0x2217}, {0x7E, 0x223C}, {0xBE, 0x2014}, {0xFF, 0x0020}, {0x85, 0x0020},
    };
    for (auto [b, u] : table)
        EXPECT_EQ(fontfaces::symbolByteToUnicode(b), u) << int(b);
    EXPECT_EQ(fontfaces::symbolTextToUnicode(QString::fromUtf16(u"\u00A2\u00A2\u2032")), QString::fromUtf16(u"\u2032\u2032\u2032"));
}

TEST(FakeFontEngine, FixedMetrics)
{
    FakeFontEngine e;
    const TextMetrics tm = e.textMetrics(Font("Times New Roman", 20));
    EXPECT_EQ(tm.ascent, 24);
    EXPECT_EQ(tm.descent, 6);
    EXPECT_EQ(tm.height, 30);
    EXPECT_EQ(tm.internalLeading, 3);
    Font f("Times New Roman", 20);
    EXPECT_EQ(e.textExtent(f, u"m").width(), 27);
    EXPECT_EQ(e.textExtent(f, u"x y").width(), 13 + 6 + 13);
    EXPECT_EQ(e.textExtent(f, u"x").height(), 30);
    f.setBold(true);
    EXPECT_EQ(e.textExtent(f, u"ab").width(), 28);
}

TEST(FakeFontEngine, InstallsForAScopeAndRestores)
{
    FontEngine* qt = &FontEngine::current();
    {
        ScopedFontEngine fake(std::make_unique<FakeFontEngine>());
        EXPECT_EQ(&FontEngine::current(), &fake.engine());
    }
    EXPECT_EQ(&FontEngine::current(), qt);
}

TEST(QtFontEngine, TimesNewRomanIsLiberationSerifAtTwentySevenPixels)
{
    QtFontEngine& e = QtFontEngine::instance();
    const Font f("Times New Roman", 20);
    EXPECT_EQ(QFontInfo(e.qtFont(f)).family(), "Liberation Serif");
    const TextMetrics tm = e.textMetrics(f);
    EXPECT_GT(tm.ascent, 0);
    EXPECT_GT(tm.descent, 0);
    EXPECT_EQ(tm.height, tm.ascent + tm.descent);
    EXPECT_EQ(tm.internalLeading, tm.height - 27);
    EXPECT_GE(tm.internalLeading, 0);
    EXPECT_GT(e.textWidth(f, u"m"), e.textWidth(f, u"i"));
    // Kerning is off: a pair that kerns is as wide as its two characters (up to rounding).
    EXPECT_FALSE(e.qtFont(f).kerning());
    EXPECT_NEAR(e.textWidth(f, u"AV"), e.textWidth(f, u"A") + e.textWidth(f, u"V"), 1);
}

TEST(QtFontEngine, SymbolFaceMeasuresTheMappedGlyph)
{
    QtFontEngine& e = QtFontEngine::instance();
    const Font sym("Symbol", 21);
    const Font stix("STIXGeneral", 21);
    EXPECT_EQ(QFontInfo(e.qtFont(sym)).family(), "STIXGeneral");
    EXPECT_EQ(e.textWidth(sym, u"a"), e.textWidth(stix, QString(QChar(0x03B1))));
    EXPECT_EQ(e.textWidth(sym, u"m"), e.textWidth(stix, QString(QChar(0x03BC))));
    EXPECT_EQ(QtFontEngine::displayText(sym, QString(QChar(0xA3))), QString(QChar(0x2264)));
    EXPECT_EQ(QtFontEngine::displayText(stix, u"a"), "a");
    // The face stands on the text face's line: its ascent and descent are those of the
    // Times-like face at the same size.
    const TextMetrics text = e.textMetrics(Font("Times New Roman", 21));
    EXPECT_EQ(e.textMetrics(sym).ascent, text.ascent);
    EXPECT_EQ(e.textMetrics(sym).descent, text.descent);
}

TEST(QtFontEngine, TheSymbolFamiliesHaveTheGlyphsOfTheSymbolFace)
{
    std::vector<QRawFont> raws;
    for (const QString& family : fontfaces::symbolFamilies()) {
        QFont f(family);
        f.setPixelSize(27);
        raws.push_back(QRawFont::fromFont(f));
        ASSERT_TRUE(raws.back().isValid()) << family.toStdString();
    }
    // STIX itself draws the letters and signs; only the integral halves come from the next face.
    EXPECT_EQ(raws[0].familyName(), "STIXGeneral");
    const auto has = [&](char16_t u) {
        return std::any_of(raws.begin(), raws.end(), [u](const QRawFont& r) { return r.supportsCharacter(QChar(u)); });
    };
    // The bytes that equations draw: Greek letters, relations, sets, arrows, operators,
    // integral halves, the summation sign and the prime.
    const QByteArray bytes("abgdezhqiklmnxoprstufcywDGLWFPYSQXjvJ"
                           "\xA3\xB3\xB9\xA5\xC7\xC8\xD9\xDA\xCF\xCE\xCD\xCC\xCB\xC9\xCA\xB0\xF1\xE1\xC6\xAD\xAF\xAC\xAE\xAB"
                           "\xD0\xD6\xD8\xA1\xA2\xC4\xC5\x22\x24\xBE\xD1\xB6\xBA\x2B\x2D\xD7\x2F\x3D\x3C\x3E\xB8\xB4\x2A"
                           "\xBB\x40\xB1\xF3\xF5\xE5\x7E");
    for (char b : bytes) {
        const char16_t u = fontfaces::symbolByteToUnicode((unsigned char)b);
        EXPECT_TRUE(has(u)) << std::hex << int((unsigned char)b);
        if (u != 0x2320 && u != 0x2321) {
            EXPECT_TRUE(raws[0].supportsCharacter(QChar(u))) << std::hex << int((unsigned char)b);
        }
    }
}

namespace {

// The faces, styles and sizes a page shows numbers in, a printed one and an unknown face among
// them.
std::vector<Font> numberFonts()
{
    std::vector<Font> fonts = {Font("Times New Roman", 20), Font("Arial", 10), Font("Courier New", 12),
        Font("Lucida Sans Unicode", 14), Font("Some Other Face", 9)};
    Font bold("Arial", 13);
    bold.setBold(true);
    Font italic("Times New Roman", 11);
    italic.setItalic(true);
    Font printed("Times New Roman", 12);
    printed.setPixelsPerInch(600);
    fonts.insert(fonts.end(), {bold, italic, printed});
    return fonts;
}

// Texts of the characters numbers show, drawn at random (the same every run).
class NumberTexts {
public:
    explicit NumberTexts(std::uint32_t seed) : m_seed(seed) {}
    QString next(int minLength, int maxLength)
    {
        static const QString chars = QStringLiteral(" $%(),-./0123456789:");
        QString text;
        for (int len = minLength + int(draw() % std::uint32_t(maxLength - minLength + 1)); len > 0; --len)
            text += chars[int(draw() % std::uint32_t(chars.size()))];
        return text;
    }

private:
    std::uint32_t draw() { return (m_seed = m_seed * 1664525u + 1013904223u) >> 8; }
    std::uint32_t m_seed;
};

} // namespace

TEST(QtFontEngine, NumbersMeasureAsQtMeasuresThem)
{
    // Texts of digits and the signs numbers show are summed from their characters' advances:
    // the width must be Qt's own to the pixel, in every face, style and size a page uses.
    QtFontEngine& e = QtFontEngine::instance();
    NumberTexts texts(12345);
    for (const Font& f : numberFonts()) {
        const QFontMetrics qt(e.qtFont(f));
        for (int n = 0; n < 400; ++n) {
            const QString text = texts.next(2, 20);
            ASSERT_EQ(e.textWidth(f, text), qt.horizontalAdvance(text)) << f.name().toStdString() << ' ' << f.pixelSize() << " \""
                                                                         << text.toStdString() << '"';
        }
        // Texts with other characters take Qt's measure as before.
        for (const QString& text : {QStringLiteral("-3.5e7"), QStringLiteral("x = 12"), QStringLiteral("1\u00A0000")})
            EXPECT_EQ(e.textWidth(f, text), qt.horizontalAdvance(text)) << text.toStdString();
    }
}

TEST(QtFontEngine, NumbersDrawnFromTheirCharactersGlyphsAreShapedAlike)
{
    // A text of the characters numbers show is drawn from its characters' glyphs placed at
    // their advances: the glyphs and places shaping the text gives, in every face and style.
    QtFontEngine& e = QtFontEngine::instance();
    NumberTexts texts(777);
    for (const Font& f : numberFonts()) {
        for (int n = 0; n < 200; ++n) {
            const QString text = texts.next(1, 12);
            const QList<QGlyphRun>* runs = e.glyphRuns(f, text);
            ASSERT_TRUE(runs);
            const QList<QGlyphRun> shaped = ShapedGlyphRuns(text, e.qtFont(f));
            const std::string where = f.name().toStdString() + " [" + text.toStdString() + "]";
            ASSERT_EQ(runs->size(), shaped.size()) << where;
            for (qsizetype r = 0; r < shaped.size(); ++r) {
                EXPECT_EQ((*runs)[r].glyphIndexes(), shaped[r].glyphIndexes()) << where;
                EXPECT_EQ((*runs)[r].positions(), shaped[r].positions()) << where;
                EXPECT_EQ((*runs)[r].rawFont(), shaped[r].rawFont()) << where;
            }
        }
    }
}
