// Point lists, object lists and the numeric and geometric helpers.
#include "graph/GraphGeometry.h"

#include <QList>
#include <gtest/gtest.h>
#include <numbers>

using namespace rir;

namespace {
constexpr double Pi = std::numbers::pi;
}

// ContainsPoint uses the even-odd rule. For the triangle (0,0), (10,0), (5,10), the point (5,3) is
// inside, (9,9) lies above the right edge and (-1,1) lies left of the base.
TEST(DoublePtList, ContainsPointIsEvenOdd)
{
    TDoublePtList tri;
    tri.AddXY(0, 0);
    tri.AddPoint(MakeGraphPt(10, 0));
    tri.AddXY(5, 10);
    EXPECT_TRUE(tri.ContainsPoint(5, 3));
    EXPECT_FALSE(tri.ContainsPoint(9, 9));
    EXPECT_FALSE(tri.ContainsPoint(-1, 1));

    // A self-crossing outline: the doubly covered middle of a five-point star is outside.
    TDoublePtList star;
    for (int i = 0; i < 5; ++i) {
        // Each vertex starts from the top at pi/2 and advances by 4 pi/5, two fifths of a turn, so
        // the outline skips every other corner and crosses itself into a pentagram.
        const double a = Pi / 2 + i * 4 * Pi / 5;
        star.AddXY(100 * std::cos(a), 100 * std::sin(a));
    }
    // The origin lies in the central pentagon, which the crossing outline covers twice, so the
    // even-odd rule counts it as outside. (0,80) lies in the top spike, which is covered once.
    EXPECT_FALSE(star.ContainsPoint(0, 0));
    EXPECT_TRUE(star.ContainsPoint(0, 80));

    // Fewer than three points cover nothing away from their line.
    TDoublePtList empty, one, two;
    one.AddXY(1, 1);
    two.AddXY(0, 0);
    two.AddXY(10, 10);
    // (1,1) is the single point of `one` and lies on the segment of `two`, yet it still counts as
    // not contained.
    for (const TDoublePtList* l : {&empty, &one, &two}) {
        EXPECT_FALSE(l->ContainsPoint(1, 1));
        EXPECT_FALSE(l->ContainsPoint(3, 7));
    }
}

TEST(DoublePtList, AccessFreeAndIndexErrors)
{
    TDoublePtList l;
    // Indices are zero-based, and AddXY returns the index of the point it appended.
    EXPECT_EQ(l.AddXY(1, 2), 0);
    EXPECT_EQ(l.AddXY(3, 4), 1);
    l.SetY(1, 9);
    EXPECT_EQ(l.GetPoint(1), MakeGraphPt(3, 9));
    EXPECT_EQ(l.GetX(0), 1);
    // FreePoint takes the pointer that Point(0) returns. Removing it shifts the later point down,
    // so the old index 1 becomes 0.
    l.FreePoint(l.Point(0));
    ASSERT_EQ(l.Count(), 1);
    EXPECT_EQ(l.GetX(0), 3);
    EXPECT_THROW(l.GetX(1), EListError);
    EXPECT_THROW(l.SetX(-1, 0), EListError);
    try {
        l.GetY(5);
    } catch (const EListError& e) {
        // The message carries the offending index.
        EXPECT_EQ(e.message(), QStringLiteral("List index out of bounds (5)"));
    }
    l.ClearPoints();
    EXPECT_EQ(l.Count(), 0);
}

TEST(ObjectList, OwnsItsItemsAndMovesRuns)
{
    // Each instance counts itself in the shared `alive` counter, so the test can see when the list
    // deletes an item.
    struct Counted {
        int* alive;
        char name;
        Counted(int* a, char n) : alive(a), name(n) { ++*alive; }
        ~Counted() { --*alive; }
    };
    int alive = 0;
    {
        TKvObjectList<Counted> list;
        for (char c : QByteArray("abcdefg"))
            list.add(new Counted(&alive, c));
        // The run "cd" at index 2, of length 2, moves so that it starts at index 5, which gives
        // "abefgcd".
        MoveListItems(list, 2, 5, 2);
        QByteArray order;
        for (Counted* c : list)
            order += c->name;
        EXPECT_EQ(order, "abefgcd");
        // removeAt deletes the item it removes, so 7 live items drop to 6.
        list.removeAt(0);
        EXPECT_EQ(alive, 6);
        // extract takes the item out without deleting it, and the caller now owns it. The count
        // stays at 6 until the explicit delete.
        Counted* kept = list.extract(list.at(0));
        EXPECT_EQ(alive, 6);
        delete kept;
        // Seven items minus one removed and one extracted leave five, so index 5 is past the end.
        EXPECT_THROW(list.at(5), EListError);
    }
    // Destroying the list deletes the five items it still holds, which brings the count back to
    // zero.
    EXPECT_EQ(alive, 0);
}

TEST(GraphGeometry, MoveListItemsRuns)
{
    struct Case {
        int from, to, count;
        const char* expected;
    };
    // {5,1,2} moves "fg" to index 1; {3,3,2} leaves the list unchanged; {0,6,1} carries 'a' to the
    // last slot.
    const Case cases[] = {
        {2, 5, 2, "abefgcd"},
        {5, 1, 2, "afgbcde"},
        {3, 3, 2, "abcdefg"},
        {0, 6, 1, "bcdefga"},
    };
    for (const Case& c : cases) {
        QList<char> l = {'a', 'b', 'c', 'd', 'e', 'f', 'g'};
        MoveListItems(l, c.from, c.to, c.count);
        EXPECT_EQ(QByteArray(l.data(), l.size()), QByteArray(c.expected)) << c.from << " " << c.to;
    }
    QList<char> l = {'a', 'b', 'c'};
    // The target 2 plus the count 2 reaches index 4 of a three-item list.
    EXPECT_THROW(MoveListItems(l, 1, 2, 2), EListError); // the run would end past the list
}

TEST(GraphGeometry, IntersectSegments)
{
    // r receives the crossing point, and the last argument is the tolerance.
    TKvGraphPt r;
    EXPECT_TRUE(IntersectSegments({0, 0}, {10, 10}, {0, 10}, {10, 0}, r, 0));
    EXPECT_EQ(r, MakeGraphPt(5, 5));
    // Touching at an end point counts with tolerance 0 and gives that point.
    EXPECT_TRUE(IntersectSegments({0, 0}, {4, 0}, {4, 0}, {4, 7}, r, 0));
    EXPECT_EQ(r, MakeGraphPt(4, 0));
    // The vertical segment at x = 5 misses the end (4,0) by one unit. Tolerance 0 rejects it, and
    // 0.3 accepts it.
    EXPECT_FALSE(IntersectSegments({0, 0}, {4, 0}, {5, -1}, {5, 7}, r, 0));
    EXPECT_TRUE(IntersectSegments({0, 0}, {4, 0}, {5, -1}, {5, 7}, r, 0.3));
    // Parallel segments one unit apart are rejected even with tolerance 1.
    EXPECT_FALSE(IntersectSegments({0, 0}, {4, 0}, {0, 1}, {4, 1}, r, 1)); // parallel
}

TEST(GraphGeometry, NumbersAndAngles)
{
    struct Text {
        double x;
        const char* s;
    };
    // Up to four decimals are kept, and trailing zeros and the point are dropped. Values that
    // round to zero print as "0" with no minus sign: -0.00001 gives "0" and 1234.56789 gives
    // "1234.5679".
    for (const Text& t : {Text{2.5, "2.5"}, Text{3, "3"}, Text{-0.25, "-0.25"}, Text{1234.56789, "1234.5679"},
                          Text{0.0000004, "0"}, Text{10, "10"}, Text{-0.00001, "0"}, Text{100.05, "100.05"}})
        EXPECT_EQ(FloatToTrimmedStr(t.x), QString::fromLatin1(t.s)) << t.x;

    EXPECT_EQ(IntHypot(3, 4), 5);
    // 30000 squared twice is 1.8e9, which fits in a 32-bit int. 40000 squared plus 30000 squared
    // is 2.5e9, which does not, so that call throws.
    EXPECT_EQ(IntHypot(-30000, 30000), std::sqrt(1.8e9));
    EXPECT_THROW(IntHypot(40000, 30000), EIntOverflow);

    struct Angle {
        double y, x, a;
    };
    // VectorAngle takes y before x and returns values from 0 up to below 2 pi. A negative y lands
    // above pi, for example (-1,1) gives 7 pi/4, and (0,0) gives 0.
    for (const Angle& a : {Angle{0, 0, 0}, Angle{0, -1, Pi}, Angle{-1, 0, 3 * Pi / 2}, Angle{1, 0, Pi / 2},
                           Angle{1, 1, Pi / 4}, Angle{-1, 1, 7 * Pi / 4}, Angle{-1, -1, 5 * Pi / 4}})
        EXPECT_NEAR(VectorAngle(a.y, a.x), a.a, 1e-12) << a.y << "," << a.x;

    EXPECT_NEAR(ArcCosByAtan(0.5), std::acos(0.5), 1e-12);
    // A negative argument gives acos minus pi. An argument of 0 divides by zero, and one whose
    // magnitude exceeds 1 is an invalid operation.
    EXPECT_NEAR(ArcCosByAtan(-0.5), std::acos(-0.5) - Pi, 1e-12);
    EXPECT_THROW(ArcCosByAtan(0), EZeroDivide);
    EXPECT_THROW(ArcCosByAtan(2), EInvalidOp);

    EXPECT_EQ(MinFloat(2, -3), -3);
    IntRect r;
    // Corners given in any order yield the minimum x, minimum y, maximum x and maximum y.
    RectFromPoints(QPoint(5, -1), QPoint(-2, 7), r);
    EXPECT_EQ(r, (IntRect{-2, -1, 5, 7}));
}

TEST(GraphGeometry, FloatPower)
{
    EXPECT_EQ(FloatPower(10, 2), 100);
    // 0 to the power 0 is 1. A negative base works only with a whole exponent, and an exponent
    // within 1e-6 of a whole number counts as whole. 0 to a negative power divides by zero.
    EXPECT_EQ(FloatPower(0, 0), 1);
    EXPECT_EQ(FloatPower(2, -3), 0.125);
    EXPECT_EQ(FloatPower(-2, 3), -8);
    EXPECT_EQ(FloatPower(-2, 3.0000001), -8); // whole within 1e-6
    EXPECT_NEAR(FloatPower(10, 0.5), std::sqrt(10.0), 1e-12);
    EXPECT_EQ(FloatPower(0, 2.5), 0);
    EXPECT_THROW(FloatPower(-2, 0.5), EInvalidOp);
    EXPECT_THROW(FloatPower(0, -2), EZeroDivide);
    EXPECT_THROW(FloatPower(1e200, 2), EOverflow);
    // Whole exponents beyond 100 either way take the logarithm path, not a long loop.
    EXPECT_NEAR(FloatPower(2, -1000), std::pow(2.0, -1000), 1e-310);
    // The exponent 1e9 is whole and far beyond 100, and the result is about e^100. It is therefore
    // checked as a ratio against exp(n ln x) rather than as an absolute difference.
    EXPECT_NEAR(FloatPower(1.0000001, 1e9) / std::exp(1e9 * std::log(1.0000001)), 1, 1e-9);
}

TEST(GraphGeometry, SegmentBand)
{
    TDoublePtList band;
    // Width 5 puts corners 2 units to each side of the segment, as the expected y values of -2 and
    // 2 show. The four corners go around the outline, so the band works with ContainsPoint.
    AddSegmentBand(QPoint(0, 0), QPoint(10, 0), 5, band);
    ASSERT_EQ(band.Count(), 4);
    EXPECT_EQ(band.GetPoint(0), MakeGraphPt(0, -2));
    EXPECT_EQ(band.GetPoint(1), MakeGraphPt(10, -2));
    EXPECT_EQ(band.GetPoint(2), MakeGraphPt(10, 2));
    EXPECT_EQ(band.GetPoint(3), MakeGraphPt(0, 2));
    EXPECT_TRUE(band.ContainsPoint(5, 1));
    EXPECT_FALSE(band.ContainsPoint(5, 3));

    // Width 1: a band of width 0, its corners equal in pairs; a zero-length segment degenerates.
    TDoublePtList thin, dot;
    // Width 1 puts the corners 0 units to the side.
    AddSegmentBand(QPoint(1, 1), QPoint(4, 5), 1, thin);
    EXPECT_EQ(thin.GetPoint(0), thin.GetPoint(3));
    EXPECT_EQ(thin.GetPoint(1), thin.GetPoint(2));
    // A zero-length segment has no direction, so all four corners collapse onto its single point.
    AddSegmentBand(QPoint(3, 3), QPoint(3, 3), 9, dot);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(dot.GetPoint(i), MakeGraphPt(3, 3));

    // A segment too long for the integer sum of squares still gets its band.
    TDoublePtList far;
    // 100000 squared is 1e10, beyond a 32-bit int. Width 3 still places the first corner one unit
    // to the side.
    AddSegmentBand(QPoint(0, 0), QPoint(0, 100000), 3, far);
    EXPECT_EQ(far.GetPoint(0), MakeGraphPt(1, 0));
}
