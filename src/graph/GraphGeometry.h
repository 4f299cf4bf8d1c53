// Small numeric and geometric routines of the graph frame, the figures and the charts.
// Division by zero, invalid operations and integer overflow raise the checked-arithmetic
// errors (EZeroDivide, EInvalidOp, EOverflow, EIntOverflow) except where a routine says
// otherwise.
#pragma once

#include "graph/DoublePtList.h"
#include "graph/KvGraphPt.h"
#include "graph/KvObjectList.h"
#include "platform/bitmap/Fixed.h"

#include <QPoint>
#include <QString>

namespace rir {

// Intersection of the segments p1-p2 and p3-p4, each lengthened by tol of its length at both
// ends; false when they are parallel or do not meet. r is p1 + t (p2 - p1).
bool IntersectSegments(const TKvGraphPt& p1, const TKvGraphPt& p2, const TKvGraphPt& p3, const TKvGraphPt& p4,
                       TKvGraphPt& r, double tol);

// x (0 when |x| < 1e-6) with 4 decimals and a ".", then trailing zeros and a trailing "."
// removed: 2.5 -> "2.5", 3 -> "3", 1234.56789 -> "1234.5679".
QString FloatToTrimmedStr(double x);

// sqrt(a^2 + b^2) with the sum of squares in 32-bit integers: an overflow raises EIntOverflow.
double IntHypot(int a, int b);

// Appends the corners p1 + hN, p2 + hN, p2 - hN, p1 - hN of the band of total width
// width - 1 around the segment (h = (width - 1) / 2, N the unit normal (u.y, -u.x)); a
// zero-length segment gives four points equal in pairs.
void AddSegmentBand(QPoint p1, QPoint p2, int width, TDoublePtList& list);

// The angle of the vector (x, y) in [0, 2 pi); the y component comes first.
double VectorAngle(double y, double x);

// atan(sqrt(1 - x^2) / x): the arc cosine for x > 0, the arc cosine minus pi for x < 0.
// x = 0 raises EZeroDivide, |x| > 1 EInvalidOp.
double ArcCosByAtan(double x);

// base^exponent: whole exponents n with |n| <= 100 by repeated multiplication (division for
// negative n); otherwise 0 for base 0, else exp(exponent ln base) (a negative base raises).
double FloatPower(double base, double exponent);

// r := (min x, min y, max x, max y).
void RectFromPoints(QPoint p1, QPoint p2, IntRect& r);

inline double MinFloat(double a, double b)
{
    return a < b ? a : b;
}

// Moves the run of count items starting at fromIndex so that it starts at toIndex, keeping its
// order. Works on any list with size() and move(from, to) (QList, TKvObjectList); each single
// move needs valid indexes and raises EListError otherwise.
template <class List>
void MoveListItems(List& list, int fromIndex, int toIndex, int count)
{
    auto moveOne = [&](int from, int to) {
        if (from == to)
            return;
        if (from < 0 || from >= int(list.size()))
            RaiseListIndexError(from);
        if (to < 0 || to >= int(list.size()))
            RaiseListIndexError(to);
        list.move(from, to);
    };
    if (fromIndex < toIndex) {
        for (int k = 0; k < count; ++k)
            moveOne(fromIndex, toIndex + count - 1);
    } else if (fromIndex > toIndex) {
        for (int k = 0; k < count; ++k)
            moveOne(fromIndex + k, toIndex + k);
    }
}

} // namespace rir
