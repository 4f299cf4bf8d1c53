// The region fill passes on small masks drawn as text: '#' boundary, '.' open.
#include "graph/RegionFill.h"

#include <gtest/gtest.h>

using namespace rir;

namespace {

constexpr TColor32 Red = 0xFFFF0000u;
constexpr TColor32 Black = 0xFF000000u;
constexpr TColor32 Dark = 0xFF000008u; // a dark blue a colour test would take for background

struct Mask {
    int w = 0, h = 0;
    std::vector<unsigned char> cells;
};

Mask mask(std::initializer_list<const char*> rows)
{
    Mask m;
    for (const char* r : rows) {
        m.w = int(std::strlen(r));
        ++m.h;
        for (const char* c = r; *c; ++c)
            m.cells.push_back(*c == '#');
    }
    return m;
}

// The result as text: 'F' filled, 'h' half-transparent growth, '.' nothing; other colours by
// their own letter (lower case for the half pixels).
std::vector<std::string> picture(const Mask& m, const std::vector<TColor32>& px,
                                 std::initializer_list<std::pair<TColor32, char>> letters = {{Red, 'F'}})
{
    std::vector<std::string> out;
    for (int y = 0; y < m.h; ++y) {
        std::string row;
        for (int x = 0; x < m.w; ++x) {
            const TColor32 c = px[std::size_t(y) * m.w + x];
            char ch = c != 0 ? '?' : m.cells[std::size_t(y) * m.w + x] ? '#' : '.';
            for (const auto& [color, letter] : letters) {
                if (c == color)
                    ch = letter;
                else if (c == ((color & 0x00FFFFFFu) | 0x7F000000u))
                    ch = char(std::tolower(letter == 'F' ? 'h' : letter));
            }
            row += ch;
        }
        out.push_back(row);
    }
    return out;
}

} // namespace

TEST(RegionFill, FillsTheClosedAreaAndGrowsUnderItsBoundary)
{
    const Mask m = mask({
        ".......",
        ".#####.",
        ".#...#.",
        ".#...#.",
        ".#####.",
        ".......",
    });
    const auto px = FillRegionMask(m.w, m.h, m.cells, {{{3, 2}, Red}});
    EXPECT_EQ(picture(m, px), (std::vector<std::string>{
                                  ".......",
                                  ".#hhh#.",
                                  ".hFFFh.",
                                  ".hFFFh.",
                                  ".#hhh#.",
                                  ".......",
                              }));
}

TEST(RegionFill, SeedsThatFillNothing)
{
    const Mask m = mask({
        "....",
        ".##.",
        "....",
    });
    struct Case {
        const char* name;
        QPoint seed;
    } cases[] = {{"on a boundary", {1, 1}}, {"left of the mask", {-1, 0}}, {"below it", {0, 3}},
                 {"far outside", {100000, -100000}}};
    for (const Case& c : cases) {
        const auto px = FillRegionMask(m.w, m.h, m.cells, {{c.seed, Red}});
        EXPECT_EQ(px, std::vector<TColor32>(px.size(), 0)) << c.name;
    }
    // A mask of the wrong size and an empty one give no fill and no crash.
    EXPECT_EQ(FillRegionMask(4, 3, {1, 0}, {{{0, 0}, Red}}), std::vector<TColor32>(12, 0));
    EXPECT_TRUE(FillRegionMask(0, 0, {}, {{{0, 0}, Red}}).empty());
}

TEST(RegionFill, AnyColourSurvivesAndTheFirstRegionKeepsItsArea)
{
    // Two areas split by a wall; a black region, a dark one, and a red seed in the black
    // region's area that finds it already filled.
    const Mask m = mask({
        "...#...",
        "...#...",
    });
    const auto px = FillRegionMask(m.w, m.h, m.cells, {{{0, 0}, Black}, {{6, 1}, Dark}, {{1, 1}, Red}});
    EXPECT_EQ(picture(m, px, {{Black, 'B'}, {Dark, 'D'}, {Red, 'F'}}), (std::vector<std::string>{
                                                                            "BBBbDDD",
                                                                            "BBBbDDD",
                                                                        }));
}

TEST(RegionFill, DiagonalGapsDoNotLeak)
{
    // Four-connected: the fill does not slip through the diagonal joint of a boundary.
    const Mask m = mask({
        "..#",
        ".#.",
        "#..",
    });
    const auto px = FillRegionMask(m.w, m.h, m.cells, {{{0, 0}, Red}});
    EXPECT_EQ(picture(m, px), (std::vector<std::string>{
                                  "FFh",
                                  "Fh.",
                                  "h..",
                              }));
}

TEST(RegionFill, BoundaryMaskAndImage)
{
    QImage img(3, 1, QImage::Format_ARGB32_Premultiplied);
    img.setPixel(0, 0, 0);
    img.setPixel(1, 0, 0xFFFEFEFEu);
    img.setPixel(2, 0, 0x10101010u);
    EXPECT_EQ(BoundaryMaskOf(img), (std::vector<unsigned char>{0, 1, 1}));
    const QImage out = RegionFillImage(2, 1, {0x7F00FF00u, 0});
    ASSERT_EQ(out.size(), QSize(2, 1));
    EXPECT_EQ(out.pixel(0, 0), 0x7F00FF00u);
    EXPECT_TRUE(RegionFillImage(2, 2, {0}).isNull());
}

TEST(RegionFill, LargeOpenAreaIsBounded)
{
    // A whole 2000 x 2000 open area fills by spans without deep recursion.
    const int n = 2000;
    std::vector<unsigned char> open(std::size_t(n) * n, 0);
    const auto px = FillRegionMask(n, n, open, {{{n / 2, n / 2}, Red}});
    EXPECT_EQ(px.front(), Red);
    EXPECT_EQ(px.back(), Red);
}
