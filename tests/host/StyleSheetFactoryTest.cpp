// The style sheet every panel gives its problems: the numbered styles and their looks.
#include <gtest/gtest.h>

#include "host/RIRFactory.h"

using namespace rir;

TEST(StyleSheetFactory, GivesTheNumberedTextStyles)
{
    const auto sheet = TTDXFactory::instance().CreateStyleSheet();
    struct Row {
        const char* name;
        const char* font;
        int size;
    };
    const Row rows[] = {{"Normal", "Times New Roman", 11}, {"Monospaced", "Courier New", 9},
                        {"Superscript", "Times New Roman", 8}, {"Subscript", "Times New Roman", 8},
                        {"Symbol", "Symbol", 10}, {"HintHeader", "Verdana", 8},
                        {"Instructions", "Times New Roman", 11}, {"_Hyperlink", "Times New Roman", 11},
                        {"Bold", "Times New Roman", 11}};
    ASSERT_EQ(sheet->textStyleCount(), 9);
    for (int i = 0; i < 9; ++i) {
        const RVTextStyle& s = sheet->textStyles[size_t(i)];
        EXPECT_EQ(s.name, QString::fromUtf8(rows[i].name)) << i;
        EXPECT_EQ(s.fontName, QString::fromUtf8(rows[i].font)) << i;
        EXPECT_EQ(s.size, rows[i].size) << i;
    }
    const auto& t = sheet->textStyles;
    EXPECT_EQ(t[2].vShift, 50);
    EXPECT_EQ(t[3].vShift, -33);
    EXPECT_EQ(t[4].charset, rvcharset::Symbol);
    EXPECT_TRUE(t[4].styleChangeProtect);
    EXPECT_TRUE(t[5].italic);
    EXPECT_EQ(t[5].color, TColor(0x808080));
    EXPECT_EQ(t[6].color, TColor(0x808080));
    EXPECT_TRUE(t[7].underline && t[7].jump);
    EXPECT_EQ(t[7].color, clNavy);
    EXPECT_EQ(t[7].hoverColor, clBlue);
    EXPECT_TRUE(t[8].bold);
    EXPECT_FALSE(t[0].bold || t[0].italic || t[0].underline);
    EXPECT_EQ(t[0].color, clWindowText);
    EXPECT_EQ(sheet->inactiveSelColor, clNone);
    EXPECT_EQ(sheet->inactiveSelTextColor, clNone);
}

TEST(StyleSheetFactory, GivesTheParagraphStyles)
{
    const auto sheet = TTDXFactory::instance().CreateStyleSheet();
    ASSERT_EQ(sheet->paraStyleCount(), 3);
    const auto& p = sheet->paraStyles;
    EXPECT_EQ(p[0].name, QStringLiteral("Normal"));
    EXPECT_EQ(p[0].alignment, RVAlignment::Left);
    EXPECT_EQ(p[1].name, QStringLiteral("HintHeader"));
    EXPECT_EQ(p[1].alignment, RVAlignment::Right);
    EXPECT_EQ(p[1].spaceAfter, 6);
    EXPECT_EQ(p[1].borderStyle, RVBorderStyle::Single);
    EXPECT_EQ(p[1].borderColor, TColor(0x808080));
    EXPECT_TRUE(p[1].borderBottomVisible);
    EXPECT_FALSE(p[1].borderTopVisible || p[1].borderLeftVisible || p[1].borderRightVisible);
    EXPECT_EQ(p[2].name, QStringLiteral("Center"));
    EXPECT_EQ(p[2].alignment, RVAlignment::Center);
}

TEST(StyleSheetFactory, DerivedSizesFollowTheBaseButSymbolStaysTenPoints)
{
    TTDXFactory factory;
    factory.BaseFontName = QStringLiteral("Arial");
    factory.BaseFontSize = 10; // 8 and 7.5: the half goes to the even 8
    const auto sheet = factory.CreateStyleSheet();
    EXPECT_EQ(sheet->textStyles[0].fontName, QStringLiteral("Arial"));
    EXPECT_EQ(sheet->textStyles[1].size, 8);
    EXPECT_EQ(sheet->textStyles[2].size, 8);
    EXPECT_EQ(sheet->textStyles[4].fontName, QStringLiteral("Symbol"));
    EXPECT_EQ(sheet->textStyles[4].size, 10);
}

TEST(StyleSheetFactory, EverySheetIsANewObjectWithTheSameStyles)
{
    const auto a = TTDXFactory::instance().CreateStyleSheet();
    const auto b = TTDXFactory::instance().CreateStyleSheet();
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(a->textStyles, b->textStyles);
    EXPECT_EQ(a->paraStyles, b->paraStyles);
}
