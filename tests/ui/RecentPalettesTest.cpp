// Palettes handed out again to controls made alike: each carries the colour it was asked for in
// the roles it sets, and nothing else of another request.
#include <gtest/gtest.h>

#include <QPalette>

#include <functional>

#include "platform/ui/RecentPalettes.h"

using rir::ui::RecentPalettes;

namespace {

bool holdsEverywhere(const QPalette& pal, QPalette::ColorRole role, const QColor& color)
{
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        if (!pal.isBrushSet(group, role) || pal.color(group, role) != color)
            return false;
    return true;
}

} // namespace

TEST(RecentPalettes, EachRequestGetsItsOwnColourOnItsOwnStart)
{
    RecentPalettes recent{QPalette::Base, QPalette::Window};
    const QPalette plain;
    QPalette dark = plain;
    dark.setColor(QPalette::WindowText, Qt::darkBlue);
    QPalette red = plain; // set as dark is, in another colour
    red.setColor(QPalette::WindowText, Qt::darkRed);

    // Colour and starting palette in turns, more of them than are kept, each asked twice.
    const struct {
        const QPalette* from;
        QColor color;
    } requests[] = {{&plain, Qt::white}, {&plain, Qt::yellow}, {&dark, Qt::white}, {&dark, Qt::yellow},
                    {&red, Qt::white},   {&plain, Qt::red},    {&plain, Qt::white}, {&dark, Qt::white}};
    for (int round = 0; round < 2; ++round) {
        for (const auto& r : requests) {
            SCOPED_TRACE(r.color.name().toStdString() + (r.from == &plain ? " on plain" : " on a start set apart"));
            const QPalette made = recent.with(*r.from, r.color);
            EXPECT_TRUE(holdsEverywhere(made, QPalette::Base, r.color));
            EXPECT_TRUE(holdsEverywhere(made, QPalette::Window, r.color));
            // What the start held stays, and roles not asked for are not set.
            EXPECT_EQ(made.color(QPalette::WindowText), r.from->color(QPalette::WindowText));
            EXPECT_EQ(made.isBrushSet(QPalette::Active, QPalette::WindowText),
                      r.from->isBrushSet(QPalette::Active, QPalette::WindowText));
            EXPECT_FALSE(made.isBrushSet(QPalette::Active, QPalette::Text));
        }
    }
}

TEST(RecentPalettes, ARequestRepeatedSharesThePaletteMadeBefore)
{
    RecentPalettes recent{QPalette::Text};
    const QPalette plain;
    const QPalette first = recent.with(plain, Qt::blue);
    recent.with(plain, Qt::green);
    EXPECT_TRUE(recent.with(plain, Qt::blue).isCopyOf(first));
    EXPECT_FALSE(recent.with(plain, Qt::green).isCopyOf(first));
}

// A palette holds a colour only when every role asked for is set as its own, solid, in that
// colour, in every group: anything else would change at the next palette given.
TEST(RecentPalettes, APaletteHoldsTheColourOnlyWhereEveryRoleIsSetSolidInIt)
{
    RecentPalettes recent{QPalette::Text, QPalette::WindowText};
    const QPalette plain;
    const QPalette red = recent.with(plain, Qt::red);
    const struct {
        const char* what;
        std::function<QPalette()> make;
        bool holds;
    } rows[] = {
        {"both roles set in every group", [&] { return red; }, true},
        {"the colours, not set as its own", [&] {
             QPalette p = red;
             p.setResolveMask(0);
             return p;
         }, false},
        {"one role set", [&] {
             QPalette p = plain;
             p.setColor(QPalette::Text, Qt::red);
             return p;
         }, false},
        {"one group in another colour", [&] {
             QPalette p = red;
             p.setColor(QPalette::Disabled, QPalette::WindowText, Qt::gray);
             return p;
         }, false},
        {"a pattern in the colour", [&] {
             QPalette p = red;
             p.setBrush(QPalette::Inactive, QPalette::Text, QBrush(Qt::red, Qt::Dense4Pattern));
             return p;
         }, false},
        {"another colour", [&] { return recent.with(plain, Qt::blue); }, false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(recent.holds(row.make(), Qt::red), row.holds) << row.what;
}
