// The surface that keeps a digest of what is drawn on it: equal drawings give equal digests,
// and a difference anywhere in a drawing, however long, gives another.
#include "platform/bitmap/DigestBitmap32.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace rir;

namespace {

// Opaque black, with the alpha in the top byte.
constexpr TColor32 Black = 0xFF000000u;

// Many short lines: more than the bytes the surface gathers before it hashes them.
void manyLines(Bitmap32& b)
{
    // The lines cycle through 50 columns, so their 2000 calls repeat the same few coordinates over
    // and over.
    for (int i = 0; i < 2000; ++i)
        b.line(FixedPoint(i % 50, 1), FixedPoint(i % 50, 30), Black, false);
}

} // namespace

TEST(DigestBitmap32, EqualDrawingsMatchAndAnyDifferenceTellsThemApart)
{
    QImage picture(3, 2, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::red);
    QImage otherPicture = picture.copy();
    otherPicture.setPixel(2, 1, 0xFF00FF00u);
    // Each drawing differs from another by one detail only: an end point, the colour, the end
    // flag, a clip, the closed flag, one letter, bold, one picture pixel, or what comes before or
    // after the long run of lines.
    const std::pair<const char*, std::function<void(DigestBitmap32&)>> drawings[] = {
        {"nothing", [](DigestBitmap32&) {}},
        {"a line", [](DigestBitmap32& b) { b.line(FixedPoint(1, 1), FixedPoint(9, 1), Black, false); }},
        {"the line a unit further", [](DigestBitmap32& b) { b.line(FixedPoint(1, 1), {9 * FixedOne + 1, FixedOne}, Black, false); }},
        {"the line in red", [](DigestBitmap32& b) { b.line(FixedPoint(1, 1), FixedPoint(9, 1), 0xFFFF0000u, false); }},
        {"the line with its end", [](DigestBitmap32& b) { b.line(FixedPoint(1, 1), FixedPoint(9, 1), Black, true); }},
        {"the line clipped",
         [](DigestBitmap32& b) {
             b.setClipRect(IntRect{0, 0, 5, 5});
             b.line(FixedPoint(1, 1), FixedPoint(9, 1), Black, false);
         }},
        {"an open polyline", [](DigestBitmap32& b) { b.polyPolyline({{FixedPoint(1, 1), FixedPoint(5, 5)}}, Black, LineQuality::Plain, false); }},
        {"a closed polyline", [](DigestBitmap32& b) { b.polyPolyline({{FixedPoint(1, 1), FixedPoint(5, 5)}}, Black, LineQuality::Plain, true); }},
        {"a text", [](DigestBitmap32& b) { b.textLine(QPoint(2, 2), QStringLiteral("ab"), Black, 2); }},
        {"another text", [](DigestBitmap32& b) { b.textLine(QPoint(2, 2), QStringLiteral("ac"), Black, 2); }},
        {"the text in bold",
         [](DigestBitmap32& b) {
             Font bold;
             bold.setBold(true);
             b.setFont(bold);
             b.textLine(QPoint(2, 2), QStringLiteral("ab"), Black, 2);
         }},
        {"a picture", [&](DigestBitmap32& b) { b.blendImage(QPoint(1, 1), picture, IntRect{0, 0, 9, 9}); }},
        {"a picture one pixel apart", [&](DigestBitmap32& b) { b.blendImage(QPoint(1, 1), otherPicture, IntRect{0, 0, 9, 9}); }},
        {"noted bytes", [](DigestBitmap32& b) { b.note("abc"); }},
        {"many lines", [](DigestBitmap32& b) { manyLines(b); }},
        {"a line, then many lines",
         [](DigestBitmap32& b) {
             // This one and the next differ before the many lines, the two after them differ after
             // the many lines, so both the bytes hashed early and the bytes still gathered at the
             // end must count.
             b.line(FixedPoint(0, 2), FixedPoint(0, 30), Black, false);
             manyLines(b);
         }},
        {"another line, then many lines",
         [](DigestBitmap32& b) {
             b.line(FixedPoint(0, 3), FixedPoint(0, 30), Black, false);
             manyLines(b);
         }},
        {"many lines and one more", [](DigestBitmap32& b) {
             manyLines(b);
             b.line(FixedPoint(3, 3), FixedPoint(4, 4), Black, false);
         }},
        {"many lines and another one more", [](DigestBitmap32& b) {
             manyLines(b);
             b.line(FixedPoint(3, 3), FixedPoint(4, 5), Black, false);
         }},
    };
    // Every digest goes into the set, and insert reports false when an earlier drawing already
    // gave the same digest.
    std::set<QByteArray> seen;
    for (const auto& [what, draw] : drawings) {
        SCOPED_TRACE(what);
        // Two fresh surfaces given the same drawing must agree, so the digest depends on nothing
        // but the size and the calls.
        DigestBitmap32 once(40, 40), again(40, 40);
        draw(once);
        draw(again);
        const QByteArray digest = once.digest();
        EXPECT_EQ(digest.size(), 32);
        EXPECT_EQ(digest, again.digest());
        EXPECT_EQ(digest, once.digest()) << "a digest taken changes nothing";
        EXPECT_TRUE(seen.insert(digest).second) << "the same digest as another drawing";
    }
    // The size is part of it, and drawing after a digest was taken goes on from there.
    DigestBitmap32 small(40, 39);
    EXPECT_FALSE(seen.count(small.digest()));
    // The same calls with a digest taken midway must end with the same digest as with none taken,
    // so taking one leaves the running state as it was.
    DigestBitmap32 more(40, 40);
    manyLines(more);
    more.digest();
    more.line(FixedPoint(3, 3), FixedPoint(4, 4), Black, false);
    DigestBitmap32 straight(40, 40);
    manyLines(straight);
    straight.line(FixedPoint(3, 3), FixedPoint(4, 4), Black, false);
    EXPECT_EQ(more.digest(), straight.digest());
}
